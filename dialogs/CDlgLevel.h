// "ﾚﾍﾞﾙ調整": the display level (the values shown black and white) of an
// image or of one colour plane, with a histogram, a two-handle slider over
// it and a live preview in the document's views.
//
// The histogram has one bin per pixel column of its control (less 2); the
// slider runs over the same n positions. The smallest distance between
// minimum and maximum is g = (upper - lower) / n * 10 of the histogram
// range, cut down to a whole number when above 1. Slider positions are
// whole numbers held within 0 .. n; a histogram range of no width (a flat
// image) puts both handles at 0 and divides nothing.
//
// The dialog is bound with Set(document, image, nullptr): it changes only
// levels, so it needs no undo image; the caller keeps the levels to go back
// to. Settings under "Dialog\Level": "UseRange" and the window position.
#pragma once

#include "CCustomSlider.h"
#include "CPymPreviewDialog.h"

#include <memory>
#include <vector>

class CDC;
class CPrcSpuit;
class QObject;

constexpr UINT IDD_LEVEL = 8004;
constexpr int IDC_LVL_MIN = 1001;
constexpr int IDC_LVL_MAX = 1003;
constexpr int IDC_LVL_SLIDER = 1005;
constexpr int IDC_LVL_HST_EXT = 1012;
constexpr int IDC_LVL_HST_SRT = 1015;
constexpr int IDC_LVL_MIN_SPIN = 1018;
constexpr int IDC_LVL_MAX_SPIN = 1020;
constexpr int IDC_LVL_HISTOGRAM = 1033;
constexpr int IDC_LVL_RGB = 1052;
constexpr int IDC_LVL_R = 1053;
constexpr int IDC_LVL_G = 1054;
constexpr int IDC_LVL_B = 1055;
constexpr int IDC_LVL_AUTOLEVEL = 1150;
constexpr int IDC_LVL_LOWER = 1154;
constexpr int IDC_LVL_UPPER = 1155;
constexpr int IDC_LVL_PLANE_GROUP = 1210;
constexpr int IDC_LVL_USE_RANGE = 1447;
constexpr int IDC_LVL_MAX_LABEL = 1449;
constexpr UINT IDS_LVL_COMPUTING = 8101;
constexpr UINT IDS_LVL_MAX_LABEL = 8154;
constexpr UINT IDS_LVL_RANGE_LABEL = 8155;

class CDlgLevel : public CPymPreviewDialog {
public:
    explicit CDlgLevel(CWnd* parent = nullptr);
    ~CDlgLevel() override;

    // The eyedropper samples shown as marks (up to five); not owned.
    void SetSpuit(const CPrcSpuit* spuit) { m_pSpuit = spuit; }

    int ImageProc(CRect* area, int final) override;
    void UpdateRegistry(int save, const char* key) override;

    // After every change: fields, slider, histogram range, g and buttons;
    // with preview the views show the new level.
    void UpdateVal(int preview);
    void ChangePlane(int choice);
    double PosToValue(int pos) const;
    int ValueToPos(double value) const;
    void OnSlideMin(int pos);
    void OnSlideMax(int pos);
    // The minimum or maximum as typed (or stepped), held g apart.
    void SetMinimum(double value);
    void SetMaximum(double value);
    void OnHstExt();
    void OnHstSrt();
    void OnLvlBtnAutolevel();
    void OnLvlChkRange();
    void OnPreviewSwitch();
    void UpdateButtonStatus();
    // The plane of the image: -1 all planes of a colour image.
    int GetPlane() const;
    // The counts of the shown plane over the histogram range (n bins).
    const std::vector<int>& GetHistogram();
    void DrawHistogram(CDC* dc);

    int GetBins() const { return m_nBins; }
    double GetGap() const { return m_dGap; }
    double GetLower() const { return m_dLower; }
    double GetUpper() const { return m_dUpper; }
    CCustomSlider& GetSlider() { return m_slider; }
    // 1 once a preview has changed the image's level.
    int IsPreviewed() const { return m_bPreviewed; }

    int m_nChoice = 0;  // 0 RGB, 1 R, 2 G, 3 B
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    int m_bUseRange = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The count of the histogram after a paint that said it runs.
    void OnTimer(std::uintptr_t id) override;

private:
    static constexpr std::uintptr_t kHistogramTimer = 1;
    bool IsColour() const;
    void ComputeGap();
    void StoreCurrent();
    void LoadCurrent();
    void ShowFields(int skipEdit);
    void UpdateValExcept(int preview, int skipEdit);
    void OnEditChange(int id);
    void RestoreInitialLevels();

    const CPrcSpuit* m_pSpuit = nullptr;
    CCustomSlider m_slider;
    std::unique_ptr<QObject> m_painter;
    int m_nBins = 1;
    double m_dGap = 0.0;
    double m_dLower = 0.0;
    double m_dUpper = 0.0;
    // Per choice (all, R, G, B): the level as the dialog opened, the
    // dialog's level and the histogram range.
    double m_dInitMin[4] = {};
    double m_dInitMax[4] = {};
    double m_dPlaneMin[4] = {};
    double m_dPlaneMax[4] = {};
    double m_dPlaneLower[4] = {};
    double m_dPlaneUpper[4] = {};
    std::vector<int> m_hist;
    int m_nHistChoice = -1;
    double m_dHistLower = 0.0;
    double m_dHistUpper = 0.0;
    unsigned m_nHistMillis = 0;
    int m_bUpdating = 0;
    int m_bInitialised = 0;
};
