// Helpers shared by the step dialogs of qpxdbt.
#pragma once

#include "CRect.h"
#include "CString.h"
#include "Win32Types.h"

class CList1stResult;
class CWnd;
class CZelFile;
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
// Shows or hides a dialog's side pane of extWidth pixels on its left: the
// dialog grows or shrinks on its left, the pane's controls (isPaneItem) are
// shown or hidden, and every other control keeps its place on the screen.
void MovePane(CWnd* dialog, bool show, int extWidth, bool (*isPaneItem)(int id));

}  // namespace stepdlg
