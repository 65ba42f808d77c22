// How values that do not fit the depth an image is saved in are reduced:
// clipped to the depth's range (0) or the whole data compressed into it
// (1).
#pragma once

#include "CDialog.h"

class CDlgChangeBits : public CDialog {
public:
    explicit CDlgChangeBits(CWnd* parent = nullptr);
    ~CDlgChangeBits() override;

    // In: the preset (-1: none); out after OK: the choice. OK without a
    // choice means clipping.
    int m_nMode = -1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};
