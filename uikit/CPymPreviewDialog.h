// A processing dialog that shows the effect of its settings live in every
// view of the bound document while it is open.
//
// The views hand out their visible area in horizontal bands. One preview
// pass processes one band per view (ImageProc with final 0, cut to the
// view's selection) and has the view repaint it; while bands remain, the
// pass takes the pending messages, so the user can keep editing, scroll
// and zoom, and posts the next pass to itself. OK and Cancel pressed during
// a pass take effect once the current band is done.
//
// While passes follow one another the busy cursor shows.
//
// With Ctrl held the dialog's keys scroll and zoom the views and move their
// display levels (see PreviewTranslateMessage).
#pragma once

#include "CBusyCursor.h"
#include "CKeyMessageFilter.h"
#include "CPymDialog.h"
#include "KeyMessages.h"

class COmbImage;

// The dialog's own message: one preview pass.
constexpr UINT UM_PREVIEW_STEP = WM_USER + 5;

// The preview check box.
constexpr int IDC_PREVIEW = 120;

class CPymPreviewDialog : public CPymDialog {
public:
    CPymPreviewDialog(UINT templateId, CWnd* parent = nullptr);
    ~CPymPreviewDialog() override;

    // With preview on: every view starts its bands again, and a pass is
    // posted. Derived dialogs call it whenever a setting changes.
    void StartPreView();
    // One preview pass.
    LRESULT OnPreView(WPARAM wParam, LPARAM lParam);
    void SendMsgToView(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Key actions, each sent to every view.
    void OnZoomUp();
    void OnZoomDown();
    void OnScrollUp();
    void OnScrollDown();
    void OnScrollRight();
    void OnScrollLeft();
    void OnLevelMinUp();
    void OnLevelMinDown();
    void OnLevelMaxUp();
    void OnLevelMaxDown();

    // The key map; 1 when the key was the dialog's.
    int PreviewTranslateMessage(MSG* msg);
    // Offers a key to the key map; the dialog's key filter calls it.
    virtual BOOL PreTranslateMessage(MSG* msg);

    void UpdateRegistry(int save, const char* key) override;

    int IsPreviewOn() const { return m_bPreview; }
    int IsBusy() const { return m_bBusy; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnChkPreview();

    int m_bPreview = 1;
    COmbImage* m_pSrcImage = nullptr;
    int m_bFirst = 1;
    int m_bPreviewed = 0;
    int m_nEndRequest = 0;  // 0 none, 1 OK, 2 Cancel
    int m_bBusy = 0;
    int m_nBandFactor = 40;

private:
    // Puts the unprocessed image (from the undo image) back into the image.
    void RestoreUnprocessed(UINT textId);

    CKeyMessageFilter m_keys;
    // Shown while passes follow one another, back after the last band.
    CBusyCursor m_cursor;
};
