// A control bar made from a dialog template (the template must have
// WS_CHILD): the controls are the bar's children, found with GetDlgItem;
// their buttons' commands go to the bar's handlers, then to the frame. The
// bar docks as a Qt dock widget titled with the template's caption.
#pragma once

#include "CControlBar.h"

class CDialogBar : public CControlBar {
public:
    CDialogBar();
    ~CDialogBar() override;

    // style: CBRS_* (the side it stands at first, tool tips, sizes); id: the
    // bar's identifier. FALSE when the template is unknown or not a child
    // template, or the parent is not a frame.
    virtual BOOL Create(CWnd* parent, UINT templateId, UINT style, UINT id);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void ApplyLayout(CFrameWnd* frame) override;
    void DockAt(CFrameWnd* frame, DWORD align) override;

    // The template's size in pixels.
    CSize m_sizeDefault;

    using CDialog::Create;
};
