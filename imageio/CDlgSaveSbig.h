// Whether an SBIG image is saved compressed; shows the camera's name. The
// window keeps its position under "Dialog\SaveSbig".
#pragma once

#include "CDialog.h"
#include "CString.h"

class CDlgSaveSbig : public CDialog {
public:
    explicit CDlgSaveSbig(CWnd* parent = nullptr);
    ~CDlgSaveSbig() override;

    CString m_strCamera;
    int m_nCompress = 0;  // in: preset; out after OK: the choice (0 or 1)

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
