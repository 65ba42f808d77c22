// Base of the dialogs that process the image of an open document.
//
// The dialog is bound to a document, the image to process and the
// document's undo image (Set); it never owns them. OK reads the controls,
// lets the dialog check them (CheckValue), takes the selection of the
// document's first view as the area, prepares the undo image and runs the
// dialog's ImageProc on the area.
//
// Undo image: when the undo image is empty, OK makes it hold the
// unprocessed image and gives the image a new buffer of the same shape,
// which ImageProc fills from the undo image. When only a part is
// processed, the image first gets the unprocessed pixels back, so the rest
// keeps them. When ImageProc fails (or memory runs out), nothing
// half-processed stays: if this OK prepared the undo image, the image gets
// the unprocessed pixels back and the undo image is emptied again; if the
// undo image was filled before, the image becomes a copy of it. The views
// then repaint.
//
// Settings: the most-derived class overrides UpdateRegistry, ignores the
// key it is given, calls its base's UpdateRegistry with its own key
// ("Dialog\<name>") and adds one UpdateReg per setting under that key. The
// settings are read when the dialog opens and written when its window is
// destroyed, after OK and after Cancel alike. A modeless dialog's owner
// destroys the window (DestroyWindow) while the dialog object is still
// whole, so that the most-derived UpdateRegistry runs.
//
// Parameter files: INI files on the path of SetParameterFile, read and
// written with the private-profile calls.
#pragma once

#include "CDialog.h"
#include "CRect.h"
#include "CString.h"
#include "Win32Types.h"

class CDocument;
class COmbImage;

class CPymDialog : public CDialog {
public:
    CPymDialog(UINT templateId, CWnd* parent = nullptr);
    ~CPymDialog() override;

    // The document's title becomes the caption suffix (none without a
    // document).
    void Set(CDocument* doc, COmbImage* image, COmbImage* undoImage);

    // Mode 0: the undo image takes the image's pixels and the image a new
    // buffer of the same shape; mode 1: the image is copied into the undo
    // image. Only with undo enabled, an undo image bound and empty. 1 when
    // the undo image was filled now, 0 when nothing was to be done, -1 when
    // memory ran out (the image is then as it was).
    int PrepareUndoBuf(int mode);
    void EnableUndo(int enable) { m_bUndo = enable; }

    // Sends to every view of the document in view order; the last view's
    // answer, 0 without a view.
    LRESULT SendMessageToView(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Registry settings (see CRegistry::UpdateReg).
    int UpdateReg(const char* key, const char* name, int defaultValue, int& value, int type, int save);
    int UpdateReg(const char* key, const char* name, double defaultValue, double& value, int save);
    int UpdateReg(const char* key, const char* name, const char* defaultValue, CString& value, int save);

    // Parameter files.
    void SetParameterFile(const char* path) { m_strParamFile = path ? path : ""; }
    const CString& GetParameterFile() const { return m_strParamFile; }
    // Writes FileOwner, FileId and FileVersion into the section General.
    void SetParamFileProperty(const char* id, const char* version);
    // Reads them back (empty when missing).
    void GetParamFileProperty(CString& id, CString& version);
    void GetParamFileProperty(CString& id, CString& version, CString& owner);
    // save 1 writes the value; save 0 reads it, or the default when the
    // file has none. Integers are written "%d", doubles "%f", flags "yes"
    // or "no"; a flag reads as set for "yes" or "true" in any case.
    void UpdateParam(const char* section, const char* key, int defaultValue, int& value, int save);
    void UpdateParam(const char* section, const char* key, double defaultValue, double& value, int save);
    void UpdateParam(const char* section, const char* key, const char* defaultValue, CString& value, int save);
    void UpdateParamBOOL(const char* section, const char* key, int defaultValue, int& value, int save);
    void RemoveParamSection(const char* section);

    // Pixels and dialog units of the system's dialog base units.
    int PixelToDLU(int n, int vertical) const;
    int DLUToPixel(int n, int vertical) const;

    // 1 when the last OK's processing failed: the image holds no result.
    int IsFailed() const { return m_failed; }

    // Checks the values read from the controls; 0 keeps the dialog open
    // (the dialog has told the user why). The base reads the controls.
    virtual int CheckValue();
    // save 0 reads, 1 writes the settings under key; the base keeps only
    // the window position ("Position"), and nothing for a null key.
    virtual void UpdateRegistry(int save, const char* key);
    // Processes the area (null: the whole image); final is 0 for a preview
    // band, 1 for the real run. 0 on failure (lack of memory). The base
    // does nothing and returns 1.
    virtual int ImageProc(CRect* area, int final);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

    int m_failed = 0;
    int m_bUndo = 1;
    CString m_strCaption;
    CDocument* m_pDoc = nullptr;
    COmbImage* m_pImage = nullptr;
    COmbImage* m_pUndoImage = nullptr;
    CString m_strParamFile;

private:
    int RunImageProc();
};
