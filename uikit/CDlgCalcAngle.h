// The pixel-angle calculator: the angle that one pixel covers on the sky
// and the field of view of a camera chip, from the focal length of the
// optics and either a camera of the camera list (CCcdlist) or a pixel size
// typed in.
//
// Settings under "Dialog\CalcAngle": "Pixel" (0 camera list, 1 size given),
// "Height" and "Width" (pixel size in micrometres, 9.0), "FocalLen" (mm,
// 1000.0), "CcdList" (the selected camera), "FovUnit" (0 degrees, 1
// arcminutes) and "ScaleUnit" (0 arcminutes, 1 arcseconds).
//
// OK gives the pixel angle across and down in arcseconds (m_dAngleX,
// m_dAngleY). In camera mode without a selected camera the dialog ends with
// IDCANCEL, since it has no result.
#pragma once

#include "CPymDialog.h"
#include "CString.h"

#include <vector>

constexpr UINT IDD_CALC_ANGLE = 7009;

constexpr int IDC_CALC_ANGLE_FOCAL = 144;
constexpr int IDC_CALC_ANGLE_FOCAL_SPIN = 145;
constexpr int IDC_CALC_ANGLE_BY_LIST = 146;
constexpr int IDC_CALC_ANGLE_BY_SIZE = 147;
constexpr int IDC_CALC_ANGLE_LIST = 148;
constexpr int IDC_CALC_ANGLE_HEIGHT = 150;
constexpr int IDC_CALC_ANGLE_WIDTH_SPIN = 151;
constexpr int IDC_CALC_ANGLE_WIDTH = 152;
constexpr int IDC_CALC_ANGLE_HEIGHT_SPIN = 153;
constexpr int IDC_CALC_ANGLE_HEIGHT_LABEL = 1546;
constexpr int IDC_CALC_ANGLE_WIDTH_LABEL = 1547;
constexpr int IDC_CALC_ANGLE_CHIP_LABEL = 1548;
constexpr int IDC_CALC_ANGLE_CHIP = 1549;
constexpr int IDC_CALC_ANGLE_PIXEL_LABEL = 1550;
constexpr int IDC_CALC_ANGLE_PIXEL = 1551;
constexpr int IDC_CALC_ANGLE_HEIGHT_UNIT = 1552;
constexpr int IDC_CALC_ANGLE_WIDTH_UNIT = 1553;
constexpr int IDC_CALC_ANGLE_PIXEL_UNIT = 1554;
constexpr int IDC_CALC_ANGLE_ANGLE = 1556;
constexpr int IDC_CALC_ANGLE_CHIP_UNIT = 1572;
constexpr int IDC_CALC_ANGLE_CAMERA_GROUP = 1573;
constexpr int IDC_CALC_ANGLE_FOV_LABEL = 1576;
constexpr int IDC_CALC_ANGLE_FOV = 1577;
constexpr int IDC_CALC_ANGLE_FOV_UNIT = 1578;
constexpr int IDC_CALC_ANGLE_ANGLE_UNIT = 1579;

// One camera of the list.
struct CCcdPrm {
    int binning = 0;
    double pixelW = 0.0;  // micrometres
    double pixelH = 0.0;
    double chipW = 0.0;   // millimetres
    double chipH = 0.0;
};

class CDlgCalcAngle : public CPymDialog {
public:
    // listPath: the camera list to read; null for the one beside the
    // program file.
    explicit CDlgCalcAngle(CWnd* parent = nullptr, const char* listPath = nullptr);
    ~CDlgCalcAngle() override;

    int m_nPixel = 0;
    double m_dHeight = 9.0;
    double m_dWidth = 9.0;
    double m_dFocalLen = 1000.0;
    CString m_strChipSize;
    CString m_strPixelSize;
    CString m_strFov;
    CString m_strPixelAngle;
    int m_nCcdList = 0;
    int m_nFovUnit = 0;
    int m_nScaleUnit = 1;
    double m_dAngleX = 0.0;
    double m_dAngleY = 0.0;
    std::vector<CCcdPrm> m_cameras;

    // The formulas: the full angle of an extent (micrometres for a pixel,
    // millimetres for a chip) at a focal length in millimetres.
    static double PixelAngleDeg(double pixelUm, double focalMm);
    static double FieldOfViewDeg(double chipMm, double focalMm);
    // The pixel angle of the result, in arcseconds.
    static double PixelAngleArcsec(double pixelUm, double focalMm);
    // The line of a camera in the list: "maker model", with " <bxb>" for a
    // binning of 2 or more.
    static CString CameraText(const char* maker, const char* model, int binning);

    // Enables the controls of the mode.
    void UpdateStatus();
    // The handlers.
    void OnSelchangeCcdList();
    void OnSelchangeFovUnit();
    void OnSelchangeScaleUnit();
    void OnChangeFocalLen();
    void OnMode();
    void OnDblclkCcdList();
    // A click on a spin arrow (delta +1 up, -1 down).
    void OnDeltaposSpin(int spinId, int delta);

    void UpdateRegistry(int save, const char* key) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // The selected camera, or null.
    const CCcdPrm* SelectedCamera() const;
    // Reads the controls (nothing while an exchange runs); false when a
    // field could not be read.
    bool ReadControls();
    void WriteControls();
    void SetText(int id, CString& member, const CString& text);

    CString m_strListPath;
    bool m_bReady = false;
    bool m_bExchanging = false;
};
