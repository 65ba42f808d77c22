// The pages of the search wizard between the introduction and the
// processing page: the step selection, one page per search step and the
// ready page. Each page only holds values: the wizard driver fills the
// public members before DoModal and reads them back afterwards; the page
// checks what the user typed when Next is pressed and refuses it with a
// message where a value is out of range. The ranges shared with the step
// dialogs come from StepValueChecks.h.
//
// The step pages get the main frame's settings and its own project through
// DoModal; they use the project read-only (its image list and the step
// classes' automatic selections).
#pragma once

#include "CDlgWizard.h"
#include "CRect.h"
#include "CString.h"
#include "CfPoint.h"

class CDocument;

// Step indexes of the search chain.
namespace wizstep {
constexpr int kNone = -1;
constexpr int kMatching = 0;
constexpr int kPositionAdjust = 1;
constexpr int kSkyLevel = 2;
constexpr int kMaskPattern = 3;
constexpr int kFirstSearch = 4;
constexpr int kSecondSearch = 5;
constexpr int kAstrometry = 6;
constexpr int kCount = 7;
}  // namespace wizstep

// "処理の選択": which contiguous run of steps to do.
class CDlgWizardSelProc : public CDlgWizard {
public:
    CDlgWizardSelProc(int lastCompleted, CWnd* parent = nullptr);
    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;

    int m_nLastCompleted;
    int m_nFirst = 0;
    int m_nLast = 6;
};

// "画像ﾏｯﾁﾝｸﾞ設定": the field centre, its size and the catalogue depth.
class CDlgWizardMatching : public CDlgWizard {
public:
    explicit CDlgWizardMatching(CWnd* parent = nullptr);
    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;
    void UpdateRegistry(int save, const char* key) override;

    void PrmToDlgData();
    void DlgDataToPrm();

    int m_nRaH = 0;
    int m_nRaM = 0;
    double m_dRaS = 0.0;
    int m_nDecSign = -1;
    int m_nDecD = 0;
    int m_nDecM = 0;
    double m_dDecS = 0.0;
    int m_nUnit = -1;
    double m_dFieldW = 0.0;
    double m_dFieldH = 0.0;
    double m_dLimitMag = 0.0;
    double m_dCenterRA = 0.0;
    double m_dCenterDecl = 0.0;
    double m_dAngleX = 0.0;
    double m_dAngleY = 0.0;
    int m_nStarCount = 0;
    int m_nStarCountAstrometry = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    double UnitFactor() const;
    void OnChangeAngle();
    void OnDeltaposSpin(int id, int delta);
    void FieldFromFirstImage();
    // While the program fills the controls (from creation to the end of
    // CustomInitDialog), their change notifications read nothing back.
    bool m_bFilling = true;
};

// "位置合わせ設定": the reference star and the search box.
class CDlgWizardPositionAdjust : public CDlgWizard {
public:
    explicit CDlgWizardPositionAdjust(CWnd* parent = nullptr);
    ~CDlgWizardPositionAdjust() override;
    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;
    void UpdateRegistry(int save, const char* key) override;
    void OnZelPajBtnAuto();

    CfPoint m_StdPt;
    int m_nSearchPixelResult = 0;
    CDocument* m_pStepDoc = nullptr;
    int m_nSearchPixel = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Finish();
    bool m_bLocked = false;
};

// "ｽｶｲﾚﾍﾞﾙ調整設定": the sky rectangle, with its median and deviation over
// the project's images.
class CDlgWizardSkyLevel : public CDlgWizard {
public:
    explicit CDlgWizardSkyLevel(CWnd* parent = nullptr);
    ~CDlgWizardSkyLevel() override;
    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;
    // Measures the image's selection over the project's images and shows
    // it (only while the page is active); the view calls it when the user
    // finishes a selection.
    void Update();
    void OnZelSkyBtnAuto();

    CRect m_SkyRect;
    double m_dSkyMedian = 0.0;
    double m_dSkyStddev = 0.0;
    CDocument* m_pStepDoc = nullptr;
    CString m_strRange;
    CString m_strMedian;
    CString m_strDeviation;
    int m_bActive = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Finish();
    bool m_bLocked = false;
};

// "ﾏｽｸﾊﾟﾀｰﾝ処理設定": the sky-flat choices of the mask.
class CDlgWizardMaskPattern : public CDlgWizard {
public:
    explicit CDlgWizardMaskPattern(CWnd* parent = nullptr);
    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;

    int m_bEachImage = 0;
    int m_bMedianSkyFlat = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateStatus();
};

// "1次探索設定": the motions to search and the threshold.
class CDlgWizardFirstSearch : public CDlgWizard {
public:
    explicit CDlgWizardFirstSearch(CWnd* parent = nullptr);
    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;
    void UpdateStatus();
    void CalcThreshold();

    int m_nMode = 1;  // 0 motion range, 1 main belt, 2 Kuiper belt
    CString m_strSkyDeviation;
    int m_nThreshold = 0;
    double m_dFactor = 0.0;
    double m_dSkyDeviation = 0.0;
    double m_dRaMin = 0.0;
    double m_dRaMax = 0.0;
    double m_dDcMin = 0.0;
    double m_dDcMax = 0.0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnDeltaposSpin(int id, int delta);
};

// "2次探索設定": precision and the extent of rejected objects.
class CDlgWizardSecondSearch : public CDlgWizard {
public:
    explicit CDlgWizardSecondSearch(CWnd* parent = nullptr);
    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;
    void OnCalcScope();
    void OnCalcRejectExtent();

    int m_bHighPrec = 0;
    int m_nScope = 3;
    int m_nStep = 1;
    double m_dRejectExtent = 4.0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// "精測設定": the time offset of the observation times.
class CDlgWizardAstrometry : public CDlgWizard {
public:
    explicit CDlgWizardAstrometry(CWnd* parent = nullptr);
    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;

    double m_dTimeOffset = 0.0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// "準備完了": the steps that will run.
class CDlgWizardReadyToStart : public CDlgWizard {
public:
    explicit CDlgWizardReadyToStart(CWnd* parent = nullptr);
    int CustomInitDialog() override;

    int m_nFirst = 0;
    int m_nLast = 6;
};
