// The matching dialog "画像ﾏｯﾁﾝｸﾞ": the plate solution of the project's first
// image against a star catalogue. The user gives the approximate field
// centre and size, the catalogue (GSC-ACT, USNO-A2.0 or a text list) and
// the limits, and runs the matching step (CMatching) on the project; the
// dialog shows the first image with the paired stars circled by their
// residual, and the solution.
//
// Execute needs the first image: a project without images, or whose first
// image cannot be read, shows the dialog without values and Execute
// disabled. A field width or height of 0 is refused.
//
// Settings under "Dialog\Matching": the window position, "Catalogue",
// "UsnoPath", "ExtCatFile", "ExtCatName", "AngleUnit", and the flags
// "OutputStarData" and "OutputLog" handed to the matching step.
#pragma once

#include "CString.h"
#include "CZelSampleDialog.h"

#include <string>
#include <vector>

class CDlgProgress;
class CFitsHeader;

class CDlgZelMatching : public CZelSampleDialog {
public:
    CDlgZelMatching(CZelInfo* info, CZelFile* file, CWnd* parent);
    ~CDlgZelMatching() override;

    // One circle of the result picture: a paired star at (x, y) image
    // pixels and its colour by its larger residual.
    struct ResultMark {
        double x = 0.0;
        double y = 0.0;
        double residual = 0.0;
        COLORREF color = 0;
    };
    // Red when the residual is the mean pixel scale or more, green below
    // half of it, yellow between.
    static COLORREF ResidualColor(double residual, double meanScale);
    // The residuals (columns 33-36 and 39-42), x (46-52) and y (54-60) of a
    // line of matching_res.txt; false for a line too short or unreadable.
    static bool ParseResultLine(const std::string& line, ResultMark* mark);
    // The marks of the project's matching_res.txt.
    std::vector<ResultMark> ReadResultMarks() const;

    // The field centre of a FITS header in degrees: RA and DEC (or OBJCTRA
    // and OBJCTDEC), as numbers of degrees or as texts "h m s" and
    // "d m s" (blanks or colons between). Each only when present.
    static bool HeaderRa(const CFitsHeader& header, double* ra);
    static bool HeaderDec(const CFitsHeader& header, double* dec);

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;
    int ImageProc(CRect* area, int final) override;
    void DrawSampleImage(CDC* dc) override;

    // Project <-> dialog values, degrees <-> fields.
    void GetParam();
    void SetParam();
    void PrmToDlgData();
    void DlgDataToPrm();
    void UpdateStatus();
    void EnableStatus(int enable);
    void UpdateZoomText();

    void OnZoomIn();
    void OnZoomOut();
    void OnFitToFrame();
    void OnBrowseUsno();
    void OnBrowseExtCat();
    void OnSelchangeUnit();
    void OnDeltaposSpin(int spinId, int delta);
    // A progress message of the plate solver (0x422 star detection, 0x423
    // matching, 0x424 pairing); 1 asks it to stop.
    LRESULT OnLocatorProgress(UINT message, int percent);

    COmbImage* GetMatchImage() const { return m_pMatchImage; }
    int GetZoomStep() const { return m_nZoom; }
    double GetMag() const { return m_dMag; }
    // How often the stars were detected (the detection is kept while the
    // bright-star count and the distortion flag stay).
    int GetStarDetectionCount() const { return m_nDetections; }

    // Fields.
    int m_nRaH = 0;
    int m_nRaM = 0;
    double m_dRaS = 0.0;
    int m_nDecSign = 0;  // 0 "+", 1 "-"
    int m_nDecD = 0;
    int m_nDecM = 0;
    double m_dDecS = 0.0;
    double m_dFieldW = 0.0;  // in the unit
    double m_dFieldH = 0.0;
    int m_nUnit = 0;          // 0 degrees, 1 arcminutes, 2 arcseconds
    int m_nCatalogue = 0;     // 0 GSC-ACT, 1 USNO-A2.0, 2 text list
    CString m_strUsnoPath;
    CString m_strExtCatName;
    CString m_strExtCatFile;
    double m_dLimitMag = 15.0;
    double m_dMaxResidual = 2.0;
    int m_nStarCount = 0;
    int m_bDistortion = 0;
    CString m_strState;
    CString m_strComparison;
    CString m_strErrorRa;
    CString m_strErrorDec;
    CString m_strScale;
    CString m_strAngle;
    int m_bOutputStarData = 0;
    int m_bOutputLog = 0;

    // The project's values in degrees.
    double m_dCenterRA = 0.0;
    double m_dCenterDecl = 0.0;
    double m_dAngleX = 0.0;
    double m_dAngleY = 0.0;
    double m_dPositionAngle = -1.0;
    double m_dPixelResX = -1.0;
    double m_dPixelResY = -1.0;
    double m_dErrorRa = -1.0;
    double m_dErrorDc = -1.0;
    int m_nComparisonStar = -1;
    int m_bMatched = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReadFirstImage();
    void ShowImage(int fit);
    void SetMagnification(double mag, int center);
    double UnitFactor() const;
    void ShowResults();
    void RepaintSample();

    COmbImage* m_pMatchImage = nullptr;
    CDlgProgress* m_pProgress = nullptr;
    int m_nZoom = 3;
    int m_nLastStarCount = -1;
    int m_nLastDistortion = -1;
    int m_nDetections = 0;
    bool m_bReady = false;
};
