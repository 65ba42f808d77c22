// The second-search dialog "2次探索": runs CSecondSearch on the open
// project, gives the objects' cut-outs their final numbers, lists the
// objects, and in its image pane shows the selected object's cut-out
// magnified and blinks the object through all project images, optionally
// as running means of several images aligned on the object's motion, so
// the user can judge each object before deleting the false ones.
//
// Blink: the cut-outs are squares of the project's image files around the
// point where the object stands at the middle of the series (the same sky
// point in every image), read in part and padded where the square runs
// over the image's edge, so the object keeps its place in the square. A
// frame is the mean of `count` consecutive cut-outs, each moved back along
// the object's motion by its time after the first (CImgComposit, sum, then
// divided by the count). The frames are shown in turn on a timer, the
// first again right after the last: no tick shows an empty pane. When the
// blink starts, the view is centred on the object's way through the frames
// and, where that way is longer than the pane shows, the magnification
// drops to the largest step at which the object stays in view in every
// frame.
//
// Settings under "Dialog\SecondSearch": the window position, "DlgExtend",
// "BlinkInterval", "CompositeCount", "CompositeBlink"; read only:
// "ResultImgLevelLow" and "ResultImgLevelHigh" (the engine reads them for
// the cut-outs it writes). Under "Dialog\Blink": "LevelType" and
// "BlinkLevel", the display level of the blink cut-outs.
#pragma once

#include "CList2ndResult.h"
#include "CString.h"
#include "CZelSampleDialog.h"
#include "StepDialogSupport.h"
#include "CfSize.h"

#include <memory>
#include <vector>

class CDlgProgress;
class COmbImage;
class CZelSearchResultItem;

class CDlgZelSecondSearch : public CZelSampleDialog {
public:
    CDlgZelSecondSearch(CZelInfo* info, CZelFile* file, CWnd* mainWnd);
    ~CDlgZelSecondSearch() override;

    static constexpr int kMagCount = 9;
    static constexpr double kMagTable[kMagCount] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0};
    static constexpr UINT kBlinkTimer = 1;

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;
    int ImageProc(CRect* area, int final) override { return ImageProc(area, final, nullptr); }
    // Runs the search: the list is emptied, CSecondSearch runs, the objects
    // are renumbered and listed (SearchResult) and result_pos.txt written.
    int ImageProc(CRect* area, int final, CDlgProgress* progress);

    void SetParam();
    void SearchResult();
    void UpdateStatus();
    void EnableStatus(int enable);
    int GetListTabPos(int headerId);
    void CalcParamScope();
    void CalcParamRejectExtent();
    void RemoveAllMaskImage();
    void ResizeDlg();
    void UpdateSampleImage();
    void ShowImageZoomSize();
    void BlinkNextImage();
    void DeleteBlinkImageList();
    // The frames of the blink: the means of `count` consecutive cut-outs
    // aligned on the shift (pixels over the series). 1 when made; 0 when
    // cancelled (the frames are discarded) or refused (a series without
    // time span when count is above 1).
    int MakeComBlinkImg(int count, const CfSize& shift);
    // One frame: a copy of cutOuts[s] (its level too) to which cut-outs
    // s + 1 .. s + count - 1 are added, each moved back along the motion by
    // its time after cut-out s (-dt * shift / span), then divided by count.
    // Pixels whose moved source lies outside a cut-out add 0.
    static std::unique_ptr<COmbImage> CompositeFrame(const std::vector<const COmbImage*>& cutOuts,
                                                     const std::vector<double>& jd, int s, int count,
                                                     const CfSize& shift, double span);
    // The parts of it: one aligned cut-out added, and the division.
    static void AddAlignedCutOut(COmbImage* frame, const COmbImage& cutOut, double dt, const CfSize& shift,
                                 double span);
    static void DivideFrame(COmbImage* frame, int count);
    // The cut-outs of the object on list line `line`, one per project
    // image. 1 when made; 0 when cancelled or an image could not be read
    // (nothing is kept).
    int MakeBlinkCutOuts(int line);
    // Where the object stands in the first and in the last cut-out, a
    // margin for its light around (empty before any cut-outs).
    const CRect& GetBlinkTrack() const { return m_blinkTrack; }
    // Centres the view on the object's way through the frames and, when
    // that way does not fit the pane at the present magnification, lowers
    // it to the largest step at which it does.
    void KeepTrackInView();

    // The side of the square cut-outs of an object whose masked-frame points
    // at the first and the last image are given: twice the whole part of
    // the larger coordinate difference, at least 64.
    static int CutOutSide(double x0, double y0, double x1, double y1);
    // The step of the level spins: a tenth of the range, whole; a tenth of
    // the range when that is below 1; 1 for an empty range.
    static double LevelStep(double range);
    // The fit rule of the magnification index for a fit factor f.
    static int FitMagIndex(double fit);

    void OnBtnDel();
    void OnBtnPrint();
    void OnBtnCopy();
    void OnSelchangeLstResult();
    void OnBtnDefault();
    void OnBtnSample();
    void OnBtnZoomUp();
    void OnBtnZoomDown();
    void OnBtnFitToFrame();
    void OnDeltaposSpin(int spinId, int delta);
    void OnSpnBlinkInterval(int delta);
    void OnZel2ndBtnImgBlink();
    void OnChkComblink();
    void OnChangeEdtLevel();
    void OnBtnLvlDef();

    CList2ndResult& GetList() { return m_lstResult; }
    COmbImage* GetCandidateImage() const { return m_pCandidate.get(); }
    const std::vector<std::unique_ptr<COmbImage>>& GetCutOuts() const { return m_cutOuts; }
    const std::vector<std::unique_ptr<COmbImage>>& GetBlinkFrames() const { return m_frames; }
    int IsBlinking() const { return m_bBlinking; }
    int GetCurrentFrame() const { return m_nCurrentFrame; }
    int GetBlinkObject() const { return m_nBlinkObject; }
    int GetFramesCompositeCount() const { return m_nFramesCount; }
    int IsPaneShown() const { return m_bExtend; }
    int GetMagIndex() const { return m_nMagIndex; }
    int GetExtensionWidth() const { return m_pane.Width(); }

    int m_nScope = 3;
    int m_nStep = 1;
    CString m_strInterval;
    double m_dRejectExtent = 4.0;
    int m_bHighPrec = 0;
    int m_bCompositeBlink = 1;
    int m_nCompositeCount = 1;
    double m_dResultLevelLow = 2.0;
    double m_dResultLevelHigh = 4.0;
    int m_bShiftMode = 0;
    int m_nImageCount = 0;
    int m_nBlinkInterval = 100;
    double m_dLevelMin = 0.0;
    double m_dLevelRange = 0.0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnTimer(std::uintptr_t id) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ListResult(const CZelSearchResultItem& item, int number, int subPixelMotion);
    void FillList();
    void EndRun(CDlgProgress& progress);
    void SetMagIndex(int index);
    // Shows an image of the dialog's (a frame, or the candidate) in the
    // sample, or clears the sample for null; repainted at once.
    void ShowSample(COmbImage* image, int center);
    void RepaintSample();
    int SelectedLine() const;
    void EnableNonPane(int enable);
    void DeleteCandidate();
    // The level fields take the candidate's display level.
    void TakeCandidateLevel();

    CList2ndResult m_lstResult;
    int m_nMagIndex = -1;
    int m_bExtend = 0;
    stepdlg::SidePane m_pane;
    int m_bInitialised = 0;
    int m_bExchanging = 0;
    std::unique_ptr<COmbImage> m_pCandidate;
    int m_nFramesCount = 0;
    std::vector<std::unique_ptr<COmbImage>> m_frames;
    std::vector<std::unique_ptr<COmbImage>> m_cutOuts;
    int m_bBlinking = 0;
    int m_nCurrentFrame = -1;
    int m_nBlinkObject = -1;
    CRect m_blinkTrack{0, 0, 0, 0};
};
