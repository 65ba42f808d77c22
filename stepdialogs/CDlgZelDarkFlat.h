// The dark/flat dialog "ﾀﾞｰｸ/ﾌﾗｯﾄ補正": the first step of a search. The user
// lists the raw frames of a field (files of a folder, or open images),
// chooses the calibration (dark frame, flat frame, dark frame of the flat,
// hot and cool pixel removal, software binning, tilt-fog correction by a
// sky flat), previews a listed frame in the image pane, and runs the
// calibration: every listed frame is calibrated, auto-levelled and written
// as a 16-bit FITS file into the project's Image folder, and the project's
// image list is made anew from the written files, sorted by time.
//
// Open images are never changed: the calibration works on copies. A frame
// without a usable mid-exposure time stops the run with a message naming
// it; the time span check compares the earliest and latest frame.
//
// Settings under "Dialog\DarkFlat": the check boxes, "Threshold",
// "Binning" (1 off, else the factor), "UnsigedFits", "FitsBottomUp",
// "SkyFlat", "SkyFlatRegionSize", "DarkDiffTime" (ms), "DlgExtend" (the
// pane shown) and the window position; the three frames' files under
// "DarkFlat".
#pragma once

#include "CComboImage.h"
#include "CListTarget.h"
#include "CString.h"
#include "CToolTipCtrl.h"
#include "CZelSampleDialog.h"
#include "StepDialogSupport.h"

class CDlgProgress;

class CDlgZelDarkFlat : public CZelSampleDialog {
public:
    CDlgZelDarkFlat(CZelInfo* info, CZelFile* file, CWnd* mainWnd);
    ~CDlgZelDarkFlat() override;

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;
    // The calibration of every listed frame; 0 on failure or cancel.
    int ImageProc(CRect* area, int final) override;
    int ImageProc(CRect* area, int final, CDlgProgress* progress);

    // The file an entry is written to in the project's Image folder: the
    // name with ".fts" in place of its extension, or after it for an SBIG
    // serial extension (digits only, or none).
    CString GetNewFileName(int index);

    void UpdateStatus();
    void EnableStatus(int enable);
    void UpdateThreshold();
    void ResizeDlg();
    void UpdateSampleImage();
    void OnSelchangeCmbDark();
    void OnSelchangeCmbFlat();
    void OnSelchangeCmbDarkOfFlat();
    void OnBdfBtnAddFile();
    void OnBdfBtnDel();
    void OnBdfBtnDelAll();
    void OnBdfBtnBrowse(int buttonId);
    void OnBtnSample();
    void OnBtnZoomUp();
    void OnBtnZoomDown();
    void OnBtnFitToFrame();
    void OnSelchangeLstTarget();
    void OnDeltaposSpnThreshold(int delta);
    void OnDeltaposSpnSkyFlat(int delta);
    void OnThresholdSlider(int pos);

    CListTarget m_lstTarget;
    CComboImage m_cmbDark;
    CComboImage m_cmbFlat;
    CComboImage m_cmbDarkOfFlat;
    CToolTipCtrl m_toolTip;

    int m_bDark = 1;
    int m_bFlat = 1;
    int m_bDarkOfFlat = 0;
    int m_bNoiseCut = 0;
    int m_bCoolPixel = 1;
    int m_bHotPixel = 1;
    double m_dThreshold = 10.0;
    int m_nBinning = 0;  // 0 "2x2", 1 "3x3", 2 "4x4"
    int m_bBinning = 0;
    CString m_strMidTime;
    CString m_strExposure;
    int m_bUnsigned = 0;
    int m_bBottomUp = 0;
    int m_bSkyFlat = 0;
    int m_nCellSize = 10;
    int m_nDarkDiffTime = 0;  // ms
    int m_nNoiseRadius = 1;
    int m_bExtend = 0;
    CString m_strImageDir;
    CString m_strProjectImageDir;

    int IsPaneLaidOut() const { return m_pane.IsLaidOut() ? 1 : 0; }
    int GetExtensionWidth() const { return m_pane.Width(); }
    COmbImage* GetPreviewImage() const { return m_pPreview; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int HasFileTargets() const;
    void ClearSample();
    void SetMagnification(double mag, int center);
    void SetBottomUp(int on) const;
    // One frame through the pipeline; false marks the run failed.
    bool ProcessFrame(int index, COmbImage* source, COmbImage* dark, double darkExposure, COmbImage* flat);
    void AbandonRun(COmbImage* flat);

    // The frames in use for a run: their check boxes enabled and set.
    int m_bUseDark = 0;
    int m_bUseFlat = 0;
    int m_bUseDarkOfFlat = 0;
    COmbImage* m_pPreview = nullptr;
    CDlgProgress* m_pProgress = nullptr;
    int m_nZoom = 3;
    stepdlg::SidePane m_pane;
};
