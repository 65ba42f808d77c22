// Helpers shared by the step dialogs of qpxdbt.
#pragma once

#include "CRect.h"
#include "CString.h"
#include "Win32Types.h"

#include <initializer_list>
#include <vector>

class CDlgProgress;
class CList1stResult;
class CListBox;
class CPymDialog;
class CWnd;
class CZelDialog;
class CZelFile;
class CZelResult;
class CZelSearchResultItem;

namespace stepdlg {

// The text of a string id.
CString Text(UINT id);
// A message box of a string id formatted with the arguments.
int Message(UINT type, UINT id, ...);
// Enables or disables a control of the dialog.
void Enable(CWnd* dialog, int id, bool enable);
// The folder without trailing separators, a drive root "X:" with its
// separator back.
CString FolderName(CString folder);
// Makes the folder when it is missing; 1 when it exists afterwards.
int MakeFolder(const CString& folder);
// The same for a folder of the project's own that the steps fill (Temp,
// Mask): a symbolic link planted at its name is replaced by a real folder,
// so nothing is written through it; 1 when it is a real folder afterwards.
int MakeOwnFolder(const CString& folder);

// The result lists' font: the fixed-pitch face of the lists ("ＭＳ ゴシック",
// or the desktop's fixed-pitch face in its place) at the size of the
// list's present font. The lines keep the height of the font's character
// cell, so nothing of a line is cut.
void SetResultListFont(CList1stResult& list);
// The left edge of a column header less the list's left edge, in pixels.
int ListTabPos(CWnd* dialog, CWnd* list, int headerId);
// Where a search result lies in the project's first image: its point of
// the search frame (whole pixels) carried into the masked frame of image
// 0 by the quadrant and size of its whole-pixel shift, then into the first
// image by the rounded least offset of the images. The result's own point
// when the project has no image or cannot carry it.
CPoint FirstImagePoint(const CZelFile& project, const CZelSearchResultItem& item);
// The image pane on the left of the dark/flat and second-search dialogs:
// its controls, its width and whether the dialog is laid out with it (as
// its template is). The dialog keeps whether the user wants it shown.
class SidePane {
public:
    SidePane(int groupId, int toggleId, UINT hideText, UINT showText, std::initializer_list<int> items);
    // When the dialog opens: the width is that of the pane's group and 7
    // dialog units after it; shown, the toggle offers to hide the pane.
    // Returns whether the dialog must still be laid out without it.
    bool Open(CPymDialog& dialog, bool shown);
    // Lays the dialog out with or without the pane (the dialog grows or
    // shrinks on its left, the pane's controls are shown or hidden, every
    // other control keeps its place on the screen); false when it already
    // is.
    bool Lay(CWnd& dialog, bool shown);
    // The toggle pressed: the other state, and the toggle's text for it.
    bool Toggle(CWnd& dialog, bool shown) const;
    // Reads or writes "DlgExtend" (whether the pane is shown) under the
    // dialog's key. When saving, after the dialog's own "Position": while
    // the pane is hidden, the stored left edge is moved left by the pane's
    // width, so the dialog reopens where it stood once the pane is back.
    void UpdateRegistry(const char* key, int& shown, int save) const;
    // Whether the control is one of the pane's.
    bool Holds(int id) const;
    // Enables or disables the pane's controls.
    void Enable(CWnd& dialog, bool enable) const;
    int Width() const { return width_; }
    bool IsLaidOut() const { return laidOut_; }

private:
    int groupId_;
    int toggleId_;
    UINT hideText_;
    UINT showText_;
    std::vector<int> items_;
    int width_ = 0;
    bool laidOut_ = true;
};

// One line of a result list by the listing rule: the number (the item's
// own for -1), its point in the first image, and the shift (shift mode) or
// the motion converted from the whole-pixel shift or, with subPixelMotion,
// from the sub-pixel one; withExtent adds the extent column.
void ListResult(CZelDialog& dialog, CListBox& list, const CZelFile* project, const CZelSearchResultItem& item,
                int number, int withExtent, bool shiftMode, bool subPixelMotion);
// Deletes the selected lines of a result list and the project's results at
// those indices, from the last to the first, after question 11205; the
// number deleted (0 when nothing is selected or the user says no).
int DeleteSelectedResults(CListBox& list, CZelResult& results);
// Whether this program shows the project only: another program holds it
// (or saves it at this moment), so nothing of it may be changed here.
bool ShowsOnly(const CZelFile& project);
// For a command that would change the project, before its first question:
// when this program shows the project only, the user is told once, naming
// the project folder, and true is returned.
bool RefusesChange(const CZelFile& project);
// Reads the project's masked images unless they are in memory, with the
// log lines of the step (tag "1ST" or "2ND") and under the wait cursor;
// false when the reading failed or was cancelled ("image loading
// canceled." logged). The progress dialog's file line is cleared.
bool LoadMaskedImages(CZelDialog& dialog, CZelFile& project, CDlgProgress& progress, const char* tag);
// An up-down control's change (its UDN_DELTAPOS notification in a
// WM_NOTIFY message): true with the control's id and the change.
bool SpinNotification(UINT message, LPARAM lParam, int* id, int* delta);

}  // namespace stepdlg
