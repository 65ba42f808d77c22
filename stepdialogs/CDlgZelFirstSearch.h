// The first-search dialog "1次探索": the grid of motions (in arcminutes a
// day, which needs the plate solution) or of pixel shifts over the series,
// the step, the threshold and the search options of the open project; runs
// CFirstSearch on it under a progress dialog, numbers the candidates,
// lists them with their place in the first image, logs them ("1ST") and
// saves the project. Candidates can be deleted, printed and copied.
//
// The values live in the project file; the dialog keeps only its window
// position under "Dialog\FirstSearch".
#pragma once

#include "CList1stResult.h"
#include "CString.h"
#include "CZelDialog.h"

class CDlgProgress;
class CZelSearchResultItem;

class CDlgZelFirstSearch : public CZelDialog {
public:
    CDlgZelFirstSearch(CZelInfo* info, CZelFile* file, CWnd* mainWnd);
    ~CDlgZelFirstSearch() override;

    // The dialog without a modal loop; non-zero on success.
    int Create(CZelInfo* info, CZelFile* file, CWnd* mainWnd);

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;
    int ImageProc(CRect* area, int final) override { return ImageProc(area, final, nullptr); }
    // Runs the search on the project: the list is emptied, CFirstSearch
    // runs, the results are numbered and listed (SearchResult).
    int ImageProc(CRect* area, int final, CDlgProgress* progress);

    void SetParam();
    void SearchResult();
    void UpdateStatus();
    void EnableStatus(int enable);
    // The x of a column header relative to the list, in pixels.
    int GetListTabPos(int headerId);
    void CalcParamStep();
    void CalcParamThreshold();
    void CalcParamRejectScope();
    void CalcParamMbaMotion();
    void CalcParamEkboMotion();

    void OnBtnDel();
    void OnBtnPrint();
    void OnBtnCopy();
    void OnSelchangeLstResult();
    void OnDeltaposSpin(int spinId, int delta);
    void OnBtnCalc();
    void OnZel1stRadioShiftType();
    void OnBtnDefault();
    void OnBtnMba();
    void OnBtnEkbo();

    // The first image's point of a result (search frame to the masked
    // frame of image 0, then to the first image); the result's own point
    // when the project cannot map it.
    CPoint FirstImagePoint(const CZelSearchResultItem& item) const;
    // The list line of a result in the present mode.
    void ListResult(const CZelSearchResultItem& item, int number);
    // Empties the list and lists the project's results again.
    void FillList();

    CList1stResult& GetList() { return m_lstResult; }

    int m_nXMin = 0;
    int m_nXMax = 0;
    int m_nYMin = 0;
    int m_nYMax = 0;
    int m_nStep = 5;
    int m_nThreshold = 0;
    double m_dK = 6.0;
    CString m_strSkyDeviation;
    double m_dRaMin = 0.0;
    double m_dRaMax = 0.0;
    double m_dDcMin = 0.0;
    double m_dDcMax = 0.0;
    int m_nMode = 0;  // 0 motion, 1 shift
    int m_bSearchAround = 0;
    int m_bReadPartImage = 1;
    int m_nRejectScope = 20;
    double m_dPixelResX = 0.0;
    double m_dPixelResY = 0.0;
    double m_dPositionAngleOfUp = 0.0;
    int m_bMatching = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The typical motion of a kind of body at the field (1 main belt, 2
    // Kuiper belt) becomes both ends of both ranges.
    void CalcParamMotion(int type);
    void EndRun(CDlgProgress& progress);

    CList1stResult m_lstResult;
};
