// "自動ﾚﾍﾞﾙ調整設定": the settings of the automatic level (the percentages
// of values below and above the level, and whether colour planes get
// levels of their own). Run applies them to the bound image at once; OK
// stores them and closes. The settings are those of CPrcAutoLevel; the
// window position is kept under "DlgAutoLevel".
#pragma once

#include "CPymDialog.h"

constexpr UINT IDD_AUTO_LEVEL = 8020;
constexpr int IDC_ALV_LOW = 1161;
constexpr int IDC_ALV_LOW_SPIN = 1162;
constexpr int IDC_ALV_HIGH = 1163;
constexpr int IDC_ALV_HIGH_SPIN = 1164;
constexpr int IDC_ALV_EACH_PLANE = 1392;
constexpr int IDC_ALV_LUMINANCE = 1393;
constexpr int IDC_ALV_RUN = 1469;
constexpr UINT IDS_ALV_LOW_NOT_BELOW_HIGH = 8131;

class CDlgAutoLevel : public CPymDialog {
public:
    explicit CDlgAutoLevel(CWnd* parent = nullptr);
    ~CDlgAutoLevel() override;

    void UpdateRegistry(int save, const char* key) override;
    void OnAlvBtnRun();
    // Up-down of the low (IDC_ALV_LOW_SPIN) or high field: 0.05 per step,
    // the upper arrow (delta <= 0) adds.
    void OnDeltaposSpin(int id, int delta);

    double m_dLow = 0.0;   // percent
    double m_dHigh = 0.0;  // percent
    int m_nPlane = 0;      // 0 each plane, 1 by luminance
    // 1 once Run has applied the settings to the image.
    int m_bApplied = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Reads the fields; with low < high stores the settings and answers 1,
    // else tells the user and answers 0.
    int StoreSettings();
};
