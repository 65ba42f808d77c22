// The mask-pattern dialog "ﾏｽｸﾊﾟﾀｰﾝ処理": makes the median image of the
// project's images and from it the mask of the fixed stars (shown in the
// sample area), then masks every project image into the Mask folder
// (CMaskPattern). The mask threshold is given directly or as k times the
// sky deviation above the sky median; the tilt-fog correction (sky flat)
// is made on each image or only on the median.
//
// The median and mask files of an earlier run (Temp/median.fts,
// Temp/mask.fts) are used again only when Temp/mask_source.txt, written
// with them, still describes the project's images (files, times,
// positions) and their size is the images' size: a step run again since
// (dark/flat, position adjust, sky level) makes a new mask.
//
// Settings under "Dialog\MaskPattern": the window position.
#pragma once

#include "CString.h"
#include "CZelSampleDialog.h"

class CDlgProgress;

class CDlgZelMaskPattern : public CZelSampleDialog {
public:
    CDlgZelMaskPattern(CZelInfo* info, CZelFile* file, CWnd* mainWnd);
    ~CDlgZelMaskPattern() override;

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;
    int ImageProc(CRect* area, int final) override;

    // Creates the Temp folder when it is missing; 1.
    int CheckValueMask();
    void SetParam();
    void CalcParamMaskValue();
    int MakeImageProc(CDlgProgress* progress);
    void UpdateSampleImage();
    void UpdateStatus();
    void EnableStatus(int enable);

    void OnBtnCalc();
    void OnBtnMake();
    void OnDeltaposSpin(int spinId, int delta);
    void OnZoomIn();
    void OnZoomOut();
    void OnFitToFrame();

    // What the Temp files were made from: the project's images and the
    // per-image sky-flat choice.
    CString MakeSourceText(int eachSkyFlat) const;
    CString GetSourceFileName() const;

    COmbImage* GetMedianImage() const { return m_pMedian; }
    COmbImage* GetMaskImage() const { return m_pMask; }
    int IsMaskMadeWithEach() const { return m_bMaskMadeWithEach; }
    int AreImagesSkyFlattened() const { return m_bImagesSkyFlattened; }

    int m_nMaskValue = 0;
    double m_dK = 5.0;
    CString m_strSkyMedian;
    CString m_strSkyDeviation;
    int m_bSkyFlat = 1;
    int m_bEach = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Reads every image and applies the per-image sky flat when asked;
    // false (after the clean-up of a failed action) when that fails.
    bool PrepareImages(CDlgProgress& progress);
    void EndAction(CDlgProgress& progress);
    void DeleteImages();
    void ReadTempImages();
    void SetMagnification(double mag, int center);

    COmbImage* m_pMedian = nullptr;
    COmbImage* m_pMask = nullptr;
    int m_bImagesSkyFlattened = 0;
    int m_bMaskMadeWithEach = 0;
    int m_nZoom = 3;
};
