// The search wizard of the main frame: the pages on a work copy of the open
// project's parameters, then the chosen steps on the project itself, with
// the processing page as the progress display. The pages only hold values:
// every transfer between the project and a page, every default and every
// run of a step is done here.
#include "CMainFrame.h"

#include "AtomicGroup.h"
#include "CAstrometry.h"
#include "CDlgProgress.h"
#include "CDlgWizard.h"
#include "CDlgWizardDoProcess.h"
#include "CDlgWizardPages.h"
#include "CFirstSearch.h"
#include "CGeneralMotion.h"
#include "CLantrimDoc.h"
#include "CMaskPattern.h"
#include "CMatching.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPositionAdjust.h"
#include "CPymDoc.h"
#include "CReadParam.h"
#include "CSecondSearch.h"
#include "CSkyAdjust.h"
#include "CView.h"
#include "CZelFile.h"
#include "DcmResource.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "OwnFolder.h"
#include "SecondSearchFiles.h"
#include "StringTable.h"
#include "WizResource.h"
#include "WizardResource.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

namespace {

namespace fs = std::filesystem;

// Gives an empty string for an unknown id, so callers can assign the result or pass it to Format
// without testing for null.
const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

// Null for a null document as well as for one that is not an image document, so callers test the
// image once.
COmbImage* ImageOf(CDocument* doc)
{
    auto* image = dynamic_cast<CLantrimDoc*>(doc);
    return image ? image->GetImage() : nullptr;
}

// Sets the progress texts when there is a progress dialog.
void SetMessage(CDlgProgress* progress, UINT id)
{
    if (progress) {
        progress->SetMessage(Text(id));
    }
}

// Takes the name of the last file read off the progress display once loading is over, so it does
// not stay there during the computing that follows.
void ClearFileName(CDlgProgress* progress)
{
    if (progress) {
        progress->SetFileName("");
    }
}

// The nearest integer, halves away from zero.
int RoundAway(double x)
{
    // The cast cuts towards zero, so the half is added on the side of the sign first: 2.5 becomes
    // floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3.
    return static_cast<int>(x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5));
}

}  // namespace

// ---------------------------------------------------------------------------
// The run

void CMainFrame::OnSearchWizard()
{
    // The running flag is needed besides the disabled window: the position and sky pages enable
    // the frame while they wait, so the command could arrive a second time.
    if (m_bWizardRunning || m_ZelFile.GetOpenFileName().IsEmpty() || RefusesProjectChange()) {
        return;
    }
    // The work copy belongs to this function and m_pWizardFile only borrows it. It is made before
    // any wizard state is set, so running out of memory can simply return.
    std::unique_ptr<CZelFile> work;
    try {
        work = std::make_unique<CZelFile>();
        *work = m_ZelFile;
    } catch (const std::bad_alloc&) {
        return;
    }
    // Every step of the chain runs on the series in time order: a list
    // out of order is refused before the first page.
    if (m_ZelFile.m_Image.RefuseOutOfTimeOrder()) {
        return;
    }
    m_pWizardFile = work.get();
    // A negative hint means that no sky page has measured the deviation in this run;
    // RunFirstSearchPage tests for it. The observation file counts as new until the astrometry
    // page asks the user.
    m_dThresholdHint = -1.0;
    m_nWizardObsNew = 1;
    m_bWizardRunning = true;
    // From here on the function must not return early: the clean-up at its end enables the frame
    // again and clears the pointers and the running flag.
    EnableWindow(FALSE);
    m_pWizardPage = nullptr;
    m_nWizardFirst = 0;
    m_nWizardLast = 6;

    if (RunWizardPages() == 1) {
        // The values entered on the pages reach the project here, in one assignment, and only
        // after Next on the ready page. Leaving the wizard earlier drops them with the work copy.
        m_ZelFile = *work;
        auto* page = new CDlgWizardDoProcess(m_nWizardFirst, m_nWizardLast);
        CDlgWizard* previous = m_pWizardPage;
        m_pWizardPage = page;
        if (page->DoModeless(previous, nullptr, work.get(),
                             CDlgWizard::kDisableNext | CDlgWizard::kDisableCancel | CDlgWizard::kDisableBack)) {
            CString reason;
            int ok = 0;
            const CZelParam& p = m_ZelFile.m_Param;
            // Written as a negated comparison so that a span that is not a number is refused too.
            // A series from day 10.50 to day 10.60 has a span of about 0.1 and passes; a single
            // moment gives 0 and stops. The test also covers runs that start after the first
            // search.
            if (m_nWizardLast >= wizstep::kFirstSearch && !(p.m_ObsEndJd - p.m_ObsStartJd > 0.0)) {
                // The first search's motions and the reports divide by the
                // span of the series: nothing runs.
                reason = Text(IDS_CHAIN_NO_SPAN);
            } else {
                ok = RunSearchSteps(page, reason);
            }
            // The progress window goes before the page shows its outcome. EndingState gets 0 for
            // success and 1 for failure, with the reason left by the step that stopped.
            if (page->m_pProgress) {
                page->m_pProgress->DestroyWindow();
            }
            page->EndingState(ok ? 0 : 1, reason);
            page->WaitModeless();
        }
    }

    EnableWindow(TRUE);
    // Every page is created with new and passed on to its successor as the previous page, so just
    // the last one is left to destroy here, whether the run finished or was cancelled.
    if (m_pWizardPage) {
        m_pWizardPage->DestroyWindow();
        delete m_pWizardPage;
        m_pWizardPage = nullptr;
    }
    m_pActiveSkyPage = nullptr;
    // The work copy is freed when this function returns, so the borrowed pointer has to be cleared
    // first.
    m_pWizardFile = nullptr;
    m_bWizardRunning = false;
}

// Counts the unbroken run of finished steps from the start, so a later mark behind a gap does not
// count: with matching and position done, sky not done and mask done, the result is 1. It is -1
// when matching is not done. The array must follow the order of the wizstep numbers and hold
// kCount entries.
int CMainFrame::LastCompletedStep() const
{
    const CZelParam& p = m_ZelFile.m_Param;
    const int done[] = {p.m_bMatching,     p.m_bPositionAdjust, p.m_bSkyAdjust,   p.m_bMaskPattern,
                        p.m_bFirstSearch,  p.m_bSecondSearch,   p.m_bAstrometry};
    int last = -1;
    while (last + 1 < wizstep::kCount && done[last + 1]) {
        ++last;
    }
    return last;
}

// ---------------------------------------------------------------------------
// Pages

int CMainFrame::RunWizardPages()
{
    // The pages around the steps get numbers outside 0 to kCount - 1, so that one variable can
    // hold either a step or one of these pages and Next and Back stay simple arithmetic.
    constexpr int kIntro = -2;
    constexpr int kSelection = -1;
    constexpr int kReady = wizstep::kCount;
    const int lastCompleted = LastCompletedStep();
    const auto valid = [](int step) { return step >= 0 && step < wizstep::kCount; };
    int page = kIntro;
    for (;;) {
        // Each turn shows one page and picks the next from its answer. The function returns 1
        // solely for Next on the ready page; every other way out gives 0 and leaves the project's
        // parameters as they were.
        if (page == kIntro) {
            const int r = RunIntroPage();
            if (r == CDlgWizard::kCancel || r == CDlgWizard::kBack) {
                return 0;
            }
            page = kSelection;
        } else if (page == kSelection) {
            const int r = RunSelProcPage(lastCompleted);
            if (r == CDlgWizard::kCancel) {
                return 0;
            }
            if (r == CDlgWizard::kBack) {
                page = kIntro;
                continue;
            }
            // Both numbers are checked because the first becomes the page number at once, where a
            // value such as -2 would mean the intro, and the last is where Back from the ready
            // page leads.
            if (!valid(m_nWizardFirst) || !valid(m_nWizardLast)) {
                return 0;
            }
            page = m_nWizardFirst;
        } else if (page == kReady) {
            const int r = RunReadyToStartPage();
            if (r == CDlgWizard::kNext) {
                return 1;
            }
            if (r != CDlgWizard::kBack || !valid(m_nWizardLast)) {
                return 0;
            }
            page = m_nWizardLast;
        } else {
            const int r = RunStepPage(page);
            if (r == CDlgWizard::kCancel) {
                return 0;
            }
            if (r == CDlgWizard::kBack) {
                // With steps 2 to 4 chosen, Back on 2 returns to the selection and Back on 3 goes
                // to 2; Next on 3 goes to 4, and Next on 4 goes to the ready page.
                page = page == m_nWizardFirst ? kSelection : page - 1;
            } else {
                page = page >= m_nWizardLast ? kReady : page + 1;
            }
        }
    }
}

// An unknown step answers like Cancel, which ends the wizard rather than leaving the page loop
// without a page.
int CMainFrame::RunStepPage(int step)
{
    switch (step) {
    case wizstep::kMatching: return RunMatchingPage();
    case wizstep::kPositionAdjust: return RunPositionAdjustPage();
    case wizstep::kSkyLevel: return RunSkyLevelPage();
    case wizstep::kMaskPattern: return RunMaskPatternPage();
    case wizstep::kFirstSearch: return RunFirstSearchPage();
    case wizstep::kSecondSearch: return RunSecondSearchPage();
    case wizstep::kAstrometry: return RunAstrometryPage();
    default: return CDlgWizard::kCancel;
    }
}

int CMainFrame::RunIntroPage()
{
    // The pattern of all the page functions: make the page, remember the one on screen, point
    // m_pWizardPage at the new one, then run it with the old one as its predecessor. The pointer
    // is switched before DoModal so that it already names the current page while that page runs.
    auto* page = new CDlgWizard(IDD_WIZARD_INTRO, nullptr);
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    return page->DoModal(previous, nullptr, m_pWizardFile, CDlgWizard::kDisableBack);
}

int CMainFrame::RunSelProcPage(int lastCompleted)
{
    auto* page = new CDlgWizardSelProc(lastCompleted);
    page->m_nFirst = m_nWizardFirst;
    page->m_nLast = m_nWizardLast;
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    const int r = page->DoModal(previous, nullptr, m_pWizardFile, 0);
    // Back keeps the chosen range as Next does, so the selection page shows it again when the user
    // returns; Cancel leaves the old range.
    if (r != CDlgWizard::kCancel) {
        m_nWizardFirst = page->m_nFirst;
        m_nWizardLast = page->m_nLast;
    }
    return r;
}

int CMainFrame::RunMatchingPage()
{
    // The values come from the work copy and go back to it, while the page itself is given the
    // real project. After Back they are kept as well, so nothing typed is lost when the user
    // returns.
    CZelParam& p = m_pWizardFile->m_Param;
    auto* page = new CDlgWizardMatching;
    page->m_dCenterRA = p.m_CenterRA;
    page->m_dCenterDecl = p.m_CenterDecl;
    page->m_dAngleX = p.m_AngleX;
    page->m_dAngleY = p.m_AngleY;
    page->m_dLimitMag = p.m_MatchingLimitingMag;
    page->m_nStarCount = p.m_StarCountToRemove;
    page->m_nStarCountAstrometry = p.m_StarCountToRejectInAstrometry;
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    const int r = page->DoModal(previous, &m_ZelInfo, &m_ZelFile, 0);
    if (r != CDlgWizard::kCancel) {
        p.m_CenterRA = page->m_dCenterRA;
        p.m_CenterDecl = page->m_dCenterDecl;
        p.m_AngleX = page->m_dAngleX;
        p.m_AngleY = page->m_dAngleY;
        p.m_MatchingLimitingMag = page->m_dLimitMag;
        p.m_StarCountToRemove = page->m_nStarCount;
        p.m_StarCountToRejectInAstrometry = page->m_nStarCountAstrometry;
        // The page does not show the residual limit, so a value that is zero or negative gets a
        // usable one here.
        if (p.m_MaxResidual <= 0.0) {
            p.m_MaxResidual = 2.0;
        }
    }
    return r;
}

int CMainFrame::RunPositionAdjustPage()
{
    m_ZelFile.RemoveAllMaskImage();
    CDocument* doc = OpenProjectImage(0);
    if (!doc) {
        return CDlgWizard::kCancel;
    }
    // While m_pStepDoc is set, the step commands of the search menu are greyed out. That matters
    // here because the frame is enabled for work in the image.
    m_pStepDoc = doc;
    m_nSavedViewTool = m_nViewTool;
    m_nViewTool = 8;  // the reference-point tool
    // The user works in the image view while the page waits.
    EnableWindow(TRUE);
    UpdateWindow();
    COmbImage* image = ImageOf(doc);
    const CfPoint point = m_pWizardFile->m_Param.m_StdPt;
    // One positive coordinate is enough: (0, 35) is shown as the earlier choice, while (0, 0)
    // counts as not chosen yet and puts no mark in the image.
    if (image && (point.x > 0 || point.y > 0)) {
        image->SetStdPt(0, point);
        const POINT centre{point.x, point.y};
        OnSetReferencePoint(&centre);
    }
    auto* page = new CDlgWizardPositionAdjust;
    page->Set(nullptr, image, nullptr);
    page->m_pStepDoc = doc;
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    const int r = page->DoModal(previous, &m_ZelInfo, &m_ZelFile, 0);
    EnableWindow(FALSE);
    // The step image may already have been closed while the page ran; comparing the pointers keeps
    // it from being closed a second time.
    if (m_pStepDoc == doc && r == 0) {
        OnCloseStepDialog();  // a page that never showed closes nothing
    }
    if (r == CDlgWizard::kCancel) {
        return r;
    }
    CZelParam& p = m_pWizardFile->m_Param;
    p.m_StdPt = page->m_StdPt;
    p.m_SearchPixel = page->m_nSearchPixelResult;
    return r;
}

int CMainFrame::RunSkyLevelPage()
{
    m_ZelFile.RemoveAllMaskImage();
    // Images already in memory are not read again. Otherwise they are loaded behind a progress
    // window before the step image is opened, so a load that fails leaves no step image to close.
    if (!m_ZelFile.IsImageReaded()) {
        CDlgProgress progress;
        progress.Create(CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR, m_pWizardPage,
                        IDD_PROGRESS);
        progress.SetMessage(Text(IDS_WIZ_SKY_LOADING));
        progress.MessagingProcess();
        progress.EnableWindow(TRUE);
        // The earlier page is still on screen and must not take clicks while the images load. It
        // is enabled again before the progress window is destroyed and before the result is
        // tested, so it is usable after a failure too.
        if (m_pWizardPage) {
            m_pWizardPage->EnableWindow(FALSE);
        }
        const int read = m_ZelFile.ReadAllImage(&progress);
        if (m_pWizardPage) {
            m_pWizardPage->EnableWindow(TRUE);
        }
        progress.DestroyWindow();
        // Answering Back makes RunWizardPages show the step before this one, or the selection page
        // when the run starts here.
        if (!read) {
            return CDlgWizard::kBack;  // the previous page again
        }
    }
    CDocument* doc = OpenProjectImage(0);
    if (!doc) {
        return CDlgWizard::kCancel;
    }
    m_pStepDoc = doc;
    m_nSavedViewTool = m_nViewTool;
    m_nViewTool = 0;  // the selection tool
    EnableWindow(TRUE);
    UpdateWindow();
    COmbImage* image = ImageOf(doc);
    CRect sky(m_pWizardFile->m_Param.m_SkyRect);
    if (image && !sky.IsRectEmpty()) {
        image->SetSelection(&sky);
        const RECT rect = sky;
        OnSetSkyRect(&rect);
    }
    auto* page = new CDlgWizardSkyLevel;
    page->Set(nullptr, image, nullptr);
    page->m_pStepDoc = doc;
    // Set just for the time the page runs; it is cleared right after DoModal so that later
    // selections in the image do not reach a page that is finished.
    m_pActiveSkyPage = page;
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    const int r = page->DoModal(previous, &m_ZelInfo, &m_ZelFile, 0);
    EnableWindow(FALSE);
    m_pActiveSkyPage = nullptr;
    if (m_pStepDoc == doc && r == 0) {
        OnCloseStepDialog();
    }
    if (r == CDlgWizard::kCancel) {
        return r;
    }
    m_pWizardFile->m_Param.m_SkyRect = page->m_SkyRect;
    const int n = m_ZelFile.m_Image.GetSize();
    // The hint shrinks with the root of the number of images: a deviation of 30 over 9 images
    // gives 2 * 30 / 3 = 20. RunFirstSearchPage multiplies it by the sigma factor. Without images
    // the division is skipped and the earlier hint stays.
    if (n > 0) {
        m_dThresholdHint = 2.0 * page->m_dSkyStddev / std::sqrt(static_cast<double>(n));
    }
    return r;
}

int CMainFrame::RunMaskPatternPage()
{
    m_ZelFile.RemoveAllMaskImage();
    CZelParam& p = m_pWizardFile->m_Param;
    auto* page = new CDlgWizardMaskPattern;
    page->m_bEachImage = p.m_bMaskEachSkyFlat;
    page->m_bMedianSkyFlat = p.m_bMaskMedianSkyFlat;
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    const int r = page->DoModal(previous, &m_ZelInfo, &m_ZelFile, 0);
    // The space is checked before the choices are stored, with the first image's path and the
    // number of images. Retry asks the disk again, so the user can free space meanwhile; Cancel
    // ends the wizard.
    if ((r == CDlgWizard::kNext || r == CDlgWizard::kBack) && m_ZelFile.m_Image.GetSize() > 0) {
        const CString first = ZelJoinPath(m_ZelFile.GetImagePathName(), m_ZelFile.m_Image[0].m_FileName);
        while (!m_ZelFile.IsEnoughDiskSpace(first, m_ZelFile.m_Image.GetSize())) {
            if (AfxMessageBox(IDS_CHAIN_NO_DISK_SPACE, MB_RETRYCANCEL | MB_ICONINFORMATION) == IDCANCEL) {
                return CDlgWizard::kCancel;
            }
        }
    }
    if (r != CDlgWizard::kCancel) {
        p.m_bMaskEachSkyFlat = page->m_bEachImage;
        p.m_bMaskMedianSkyFlat = page->m_bMedianSkyFlat;
    }
    return r;
}

int CMainFrame::RunFirstSearchPage()
{
    // Everything below changes the work copy through these references, even before the page opens;
    // that does no harm because a cancelled wizard drops the copy. Inside this function fs is the
    // search's parameters and hides the namespace alias of the same name.
    CZelFile& work = *m_pWizardFile;
    CZelFirstSearch& fs = work.m_Param.m_FirstSearch;
    // The wizard always loads all masked images at once.
    fs.m_bSearchAround = 0;
    fs.m_bReadPartImage = 0;
    if (fs.m_Step == 5) {
        fs.m_Step = work.CalcStep();
    }
    // A threshold of 100 is replaced by a calculated one. With the sky page's hint of 20 and a
    // sigma factor of 3.5 it becomes 70; the cast drops any fraction. Without a hint the project's
    // own calculation is used.
    if (fs.m_Threshold == 100) {
        fs.m_Threshold = m_dThresholdHint >= 0.0 ? static_cast<int>(m_dThresholdHint * fs.m_SkySigma)
                                                 : work.CalcThreshold(fs.m_SkySigma);
    }
    // Depends on the step, so it has to follow the replacement of the step above.
    fs.m_RejectScope = work.CalcRejectScope(fs.m_Step);
    fs.m_bUseMotion = 1;
    auto* page = new CDlgWizardFirstSearch;
    // The page knows modes 0, 1 and 2, and any other target type is shown as 0. On the way back
    // mode 0 is stored as -1, which tells DoFirstSearchStep to use the typed motion ranges; 1 and
    // 2 make it replace them by a typical motion.
    page->m_nMode = fs.m_SearchTargetType == 1 ? 1 : fs.m_SearchTargetType == 2 ? 2 : 0;
    page->m_nThreshold = fs.m_Threshold;
    page->m_dRaMin = fs.m_MinRa;
    page->m_dRaMax = fs.m_MaxRa;
    page->m_dDcMin = fs.m_MinDc;
    page->m_dDcMax = fs.m_MaxDc;
    page->m_dFactor = fs.m_SkySigma;
    // Shows the deviation measured in this run if there is one, otherwise the median stored in the
    // project, so the page and the threshold above start from the same hint when it exists.
    page->m_dSkyDeviation = m_dThresholdHint >= 0.0 ? m_dThresholdHint : work.m_Param.m_SkyStddevMedian;
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    const int r = page->DoModal(previous, &m_ZelInfo, &m_ZelFile, 0);
    if (r != CDlgWizard::kCancel) {
        fs.m_Threshold = page->m_nThreshold;
        fs.m_MinRa = page->m_dRaMin;
        fs.m_MaxRa = page->m_dRaMax;
        fs.m_MinDc = page->m_dDcMin;
        fs.m_MaxDc = page->m_dDcMax;
        fs.m_SkySigma = page->m_dFactor;
        fs.m_SearchTargetType = page->m_nMode == 1 ? 1 : page->m_nMode == 2 ? 2 : -1;
    }
    return r;
}

int CMainFrame::RunSecondSearchPage()
{
    CZelFile& work = *m_pWizardFile;
    CZelSecondSearch& ss = work.m_Param.m_SecondSearch;
    // A scope of 3 and a reject extent of exactly 4.0 are replaced by calculated values; 4.1, for
    // example, is kept. DoSecondSearchStep makes the same two tests on the project, because
    // matching may run in between.
    if (ss.m_Scope == 3) {
        ss.m_Scope = work.CalcScope();
    }
    if (ss.m_RejectExtent == 4.0) {
        ss.m_RejectExtent = work.CalcRejectExtent();
    }
    auto* page = new CDlgWizardSecondSearch;
    page->m_nScope = ss.m_Scope;
    page->m_nStep = ss.m_Step;
    page->m_dRejectExtent = ss.m_RejectExtent;
    page->m_bHighPrec = ss.m_bHighPrec;
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    const int r = page->DoModal(previous, &m_ZelInfo, &m_ZelFile, 0);
    if (r != CDlgWizard::kCancel) {
        ss.m_Scope = page->m_nScope;
        ss.m_Step = page->m_nStep;
        ss.m_RejectExtent = page->m_dRejectExtent;
        ss.m_bHighPrec = page->m_bHighPrec;
    }
    return r;
}

int CMainFrame::RunAstrometryPage()
{
    CZelParam& p = m_pWizardFile->m_Param;
    // Comes round again only when the user cancels the question about the observation file. A
    // fresh page is then made, with the one just used as its predecessor.
    for (;;) {
        auto* page = new CDlgWizardAstrometry;
        page->m_dTimeOffset = p.m_CorrectSec;
        CDlgWizard* previous = m_pWizardPage;
        m_pWizardPage = page;
        const int r = page->DoModal(previous, &m_ZelInfo, &m_ZelFile, 0);
        if (r == CDlgWizard::kCancel) {
            return r;
        }
        // Stored before the question below, so a page shown again starts with the time offset the
        // user has just entered.
        p.m_CorrectSec = page->m_dTimeOffset;
        // High precision in the second search selects measuring the first and last; otherwise the
        // arc is calculated anew from the project, replacing the stored one.
        if (p.m_SecondSearch.m_bHighPrec) {
            p.m_bMeasureFirstLast = 1;
        } else {
            p.m_bMeasureFirstLast = 0;
            p.m_AstrometryArc = m_ZelFile.CalcAstrometryArc();
        }
        // Back needs no decision about the file; the question comes only when the user moves on.
        if (r != CDlgWizard::kNext) {
            return r;
        }
        // An existing observation file is replaced or appended to only as
        // the user says, as in the astrometry dialog; Cancel stays here.
        m_nWizardObsNew = 1;
        const CString obs = m_ZelFile.GetObsFileName();
        if (!COmbImageIO::IsFileExist(obs)) {
            return r;
        }
        CString text;
        text.Format(Text(IDS_WIZ_OBS_EXISTS), obs.GetString());
        const int answer = AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer != IDCANCEL) {
            // Yes gives 1 and No gives 0; DoAstrometryStep passes the number on to CAstrometry
            // when the step finally runs.
            m_nWizardObsNew = answer == IDYES ? 1 : 0;
            return r;
        }
    }
}

int CMainFrame::RunReadyToStartPage()
{
    // Gets the range for display alone. Nothing is read back from the page, and its Next is what
    // starts the processing.
    auto* page = new CDlgWizardReadyToStart;
    page->m_nFirst = m_nWizardFirst;
    page->m_nLast = m_nWizardLast;
    CDlgWizard* previous = m_pWizardPage;
    m_pWizardPage = page;
    return page->DoModal(previous, nullptr, m_pWizardFile, 0);
}

// ---------------------------------------------------------------------------
// The processing chain

void CMainFrame::WizardLog(const char* tag, const char* text)
{
    // SendMessage returns after the log has handled the text, so callers may pass pointers into
    // their own local strings; a posted message would find them gone.
    SendMessage(UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>(tag), reinterpret_cast<LPARAM>(text));
}

// Marks a step as done and saves the project in one move. The parameters are copied before the
// mark is set, so a failed save can put them back. They are assigned into the same object, so
// references that a step holds to m_Param, or to parts of it, stay valid.
int CMainFrame::SaveStepDone(const std::function<void()>& markDone, CString& reason, UINT failed)
{
    const CZelParam before = m_ZelFile.m_Param;
    markDone();
    if (m_ZelFile.Update(1)) {
        return 1;
    }
    // The save told the user; the step is not done, in the file or here,
    // and the chain stops at it.
    m_ZelFile.m_Param = before;
    reason = Text(failed);
    return 0;
}

// Runs the chosen steps in order and stops at the first that fails, leaving that step's reason for
// the final page. Steps before the first one are not repeated; what they produced is expected in
// the project.
int CMainFrame::RunSearchSteps(CDlgWizardDoProcess* page, CString& reason)
{
    reason.Empty();
    if (m_nWizardFirst < 0 || m_nWizardFirst >= wizstep::kCount) {
        return 0;
    }
    using Step = int (CMainFrame::*)(CDlgWizardDoProcess*, CString&);
    // Indexed by step number, so the order must match the wizstep constants; the limit on last
    // keeps the index inside the table.
    static constexpr Step kSteps[] = {
        &CMainFrame::DoMatchingStep,    &CMainFrame::DoPositionAdjustStep, &CMainFrame::DoSkyAdjustStep,
        &CMainFrame::DoMaskPatternStep, &CMainFrame::DoFirstSearchStep,    &CMainFrame::DoSecondSearchStep,
        &CMainFrame::DoAstrometryStep,
    };
    const int last = std::min(m_nWizardLast, wizstep::kCount - 1);
    for (int k = m_nWizardFirst; k <= last; ++k) {
        // A step is marked 1 while it runs, 2 once it is finished and 0 when it failed. For steps
        // 2 to 3 the calls are (1, 2), (2, 1), (2, 2), (3, 1) and, after the loop, (3, 2). A run
        // from matching passes -1 for the step before it.
        page->SetMark(k - 1, 2);
        page->SetMark(k, 1);
        if (!(this->*kSteps[k])(page, reason)) {
            page->SetMark(k, 0);
            return 0;
        }
    }
    page->SetMark(last, 2);
    return 1;
}

int CMainFrame::DoMatchingStep(CDlgWizardDoProcess* page, CString& reason)
{
    CDlgProgress* progress = page->m_pProgress;
    SetMessage(progress, IDS_WIZ_MATCHING_LOADING);
    if (m_ZelFile.m_Image.GetSize() == 0) {
        reason = Text(IDS_CHAIN_READ_FAILED);
        return 0;
    }
    const CString path = ZelJoinPath(m_ZelFile.GetImagePathName(), m_ZelFile.m_Image[0].m_FileName);
    int ok = 0;
    // The image and the matching both need memory, and running out of it is turned into a reason
    // for the user rather than an exception that would leave the wizard half open.
    try {
        auto image = std::make_unique<COmbImage>();
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int autoLevel = 0;
        if (!COmbImageIO::ReadFile(image.get(), path, &param, -32, &autoLevel)) {
            reason = Text(IDS_CHAIN_READ_FAILED);
            return 0;
        }
        CMatching matching(m_ZelFile);
        // Each part needs the one before it, and the && chain stops at the first that fails. The
        // image is freed before Destroy, which is called on this path and in the handler alike.
        ok = matching.Create(image.get(), this) && matching.StarDetection(progress, page) &&
             matching.Do(CMatching::kCatalogueGscAct, m_ZelInfo.m_GscPath, progress, page, 0, 0);
        image.reset();
        CMatching::Destroy();
    } catch (const std::bad_alloc&) {
        CMatching::Destroy();
        reason = Text(IDS_CHAIN_NO_MEMORY);
        return 0;
    }
    if (!ok) {
        reason = Text(IDS_CHAIN_MATCHING_FAILED);
        return 0;
    }
    return SaveStepDone([&] { m_ZelFile.m_Param.m_bMatching = 1; }, reason, IDS_CHAIN_MATCHING_FAILED);
}

int CMainFrame::DoPositionAdjustStep(CDlgWizardDoProcess* page, CString& reason)
{
    SetMessage(page->m_pProgress, IDS_WIZ_POSITION);
    // The flag is set and saved only after the adjustment succeeds, so a stopped run leaves the
    // step to be done again.
    if (!CPositionAdjust(m_ZelFile).Do(page->m_pProgress, this)) {
        reason = Text(IDS_CHAIN_POSITION_FAILED);
        return 0;
    }
    return SaveStepDone([&] { m_ZelFile.m_Param.m_bPositionAdjust = 1; }, reason, IDS_CHAIN_POSITION_FAILED);
}

int CMainFrame::DoSkyAdjustStep(CDlgWizardDoProcess* page, CString& reason)
{
    SetMessage(page->m_pProgress, IDS_WIZ_SKY_LOADING);
    const int ok = CSkyAdjust(m_ZelFile).Do(page->m_pProgress, this);
    const CString images = m_ZelFile.GetImagePathName();
    // Sent before the result is tested, so the frame hears of the image folder after a run that
    // stopped part-way too. The path has a variable of its own because its pointer must last
    // through the call.
    SendMessage(UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(images.GetString()), 0);
    if (!ok) {
        reason = Text(IDS_CHAIN_SKY_FAILED);
        return 0;
    }
    return SaveStepDone([&] { m_ZelFile.m_Param.m_bSkyAdjust = 1; }, reason, IDS_CHAIN_SKY_FAILED);
}

int CMainFrame::DoMaskPatternStep(CDlgWizardDoProcess* page, CString& reason)
{
    CDlgProgress* progress = page->m_pProgress;
    for (const CString& folder : {m_ZelFile.GetTempPathName(), m_ZelFile.GetMaskPathName()}) {
        own_folder::MakeReal(folder);  // a failure shows in the step
    }
    SetMessage(progress, IDS_WIZ_MASK_LOADING);
    // Images still held in memory are dropped first, so that this step reads the files afresh.
    m_ZelFile.RemoveAllImage();
    if (!m_ZelFile.ReadAllImage(progress)) {
        reason = Text(IDS_CHAIN_MASK_READ_FAILED);
        return 0;
    }
    ClearFileName(progress);
    CZelParam& p = m_ZelFile.m_Param;
    CMaskPattern step(m_ZelFile);
    // With both options set, every image gets its sky flat here and the mask is made without one.
    // With the median option alone, skyFlat becomes 1 further down and MakeMaskPattern is told to
    // use it. Without the median option neither happens, whatever the other flag says.
    if (p.m_bMaskMedianSkyFlat && p.m_bMaskEachSkyFlat) {
        if (progress) {
            progress->SetProgressPos(1, 0);
        }
        if (!step.SkyFlatAllImage(progress)) {
            reason = Text(IDS_CHAIN_MASK_READ_FAILED);
            return 0;
        }
    }
    p.m_MaskValue = m_ZelFile.CalcMaskValue(5.0);
    COmbImage* medianOut = nullptr;
    if (!step.MakeMedianImage(&medianOut, progress)) {
        // The function may have set the pointer before it failed, so the image is released here;
        // deleting a null pointer does nothing. After success the unique_ptr takes over and covers
        // the early returns that follow.
        delete medianOut;
        reason = Text(IDS_CHAIN_MEDIAN_FAILED);
        return 0;
    }
    std::unique_ptr<COmbImage> median(medianOut);
    COmbImage* maskOut = nullptr;
    const int skyFlat = p.m_bMaskMedianSkyFlat && !p.m_bMaskEachSkyFlat ? 1 : 0;
    if (!step.MakeMaskPattern(median.get(), p.m_MaskValue, skyFlat, &maskOut, progress)) {
        delete maskOut;
        reason = Text(IDS_CHAIN_MASK_IMAGE_FAILED);
        return 0;
    }
    std::unique_ptr<COmbImage> mask(maskOut);
    SetMessage(progress, IDS_WIZ_MASK);
    const int ok = step.Do(median.get(), mask.get(), progress, this);
    // The two work images and the series are released as soon as the step has used them, before
    // the result is tested, so a failure frees the memory as well.
    median.reset();
    mask.reset();
    m_ZelFile.RemoveAllImage();
    const CString path = m_ZelFile.GetPathName();
    SendMessage(UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(path.GetString()), 0);
    if (!ok) {
        reason = Text(IDS_CHAIN_MASK_FAILED);
        return 0;
    }
    return SaveStepDone([&] { p.m_bMaskPattern = 1; }, reason, IDS_CHAIN_MASK_FAILED);
}

int CMainFrame::DoFirstSearchStep(CDlgWizardDoProcess* page, CString& reason)
{
    CDlgProgress* progress = page->m_pProgress;
    CZelParam& p = m_ZelFile.m_Param;
    CZelFirstSearch& fs = p.m_FirstSearch;
    // The grid step and the merge radius follow the plate scale, which a run
    // from the matching step only knows now; the pages never show them.
    if (fs.m_Step == 5) {
        fs.m_Step = m_ZelFile.CalcStep();
        fs.m_RejectScope = m_ZelFile.CalcRejectScope(fs.m_Step);
    }
    // Types from 0 up take their motion from the object type, the middle of the field and the
    // start time. A typed range is marked by -1 and stays as entered.
    if (fs.m_SearchTargetType >= 0) {
        tagAD motion{0.0, 0.0};
        const tagAD centre{p.m_CenterRA, p.m_CenterDecl};
        if (!CGeneralMotion::GetMotionFor(p.m_ObsStartJd, centre,
                                          static_cast<CGeneralMotion::tagOBJTYPE>(fs.m_SearchTargetType), motion)) {
            // Never a search over a range of zero.
            reason = Text(IDS_CHAIN_NO_TYPICAL_MOTION);
            return 0;
        }
        // Lowest and highest are set equal, so the search covers a single motion rather than a
        // range. The rates are scaled by 60: 0.5 becomes 30.
        fs.m_MinRa = fs.m_MaxRa = motion.ra * 60.0;
        fs.m_MinDc = fs.m_MaxDc = motion.dec * 60.0;
    }
    SetMessage(progress, IDS_WIZ_FIRST_LOADING);
    if (!fs.m_bReadPartImage) {
        if (!m_ZelFile.IsMaskImageReaded()) {
            WizardLog("1ST", "image loading started.");
            if (!m_ZelFile.ReadAllMaskImage(progress)) {
                WizardLog("1ST", "image loading canceled.");
                reason = Text(IDS_CHAIN_FIRST_READ_STOPPED);
                return 0;
            }
            WizardLog("1ST", "image loading done.");
        }
        ClearFileName(progress);
    }
    // The search's values are saved before it runs; a project that cannot
    // be saved (the user is told) is not searched.
    if (!m_ZelFile.Update(1)) {
        reason = Text(IDS_CHAIN_FIRST_FAILED);
        return 0;
    }
    WizardLog("1ST", "search started.");
    SetMessage(progress, IDS_WIZ_FIRST_LOADING);
    if (progress) {
        progress->SetProgressTitle(0, Text(IDS_WIZ_FIRST_CURRENT));
        progress->SetProgressTitle(1, Text(IDS_WIZ_FIRST_ALL));
        progress->SetProgressPos(1, 0);
    }
    const int ok = CFirstSearch(m_ZelFile).Do(progress, this, 0);
    const int count = m_ZelFile.m_FirstResult.GetSize();
    if (ok) {
        CfSize minOffset;
        CfSize maxOffset;
        const bool offsets = m_ZelFile.m_Image.GetSize() > 0 && m_ZelFile.m_Image.GetMinMaxOffset(&minOffset, &maxOffset);
        for (int i = 0; i < count; ++i) {
            CZelSearchResultItem& item = m_ZelFile.m_FirstResult[i];
            // Numbers start at 1 and follow the list, so they must be set before WriteResult
            // stores the list below.
            item.m_Number = i + 1;
            const int sx = item.m_Shift.cx;
            const int sy = item.m_Shift.cy;
            const int px = item.m_Pos.x;
            const int py = item.m_Pos.y;
            // The signs of the shift choose the quarter, with zero counted as positive, and the
            // sizes go separately as absolute values. A shift of (12, -5) gives quarter 1 and a
            // size of (12, 5).
            const int q = sx >= 0 ? (sy >= 0 ? 4 : 1) : (sy >= 0 ? 3 : 2);
            int fx = px;
            int fy = py;
            CRect rect;
            if (offsets && m_ZelFile.m_Image.GetMaskSearchRect(0, q, CSize(std::abs(sx), std::abs(sy)),
                                                                p.m_MaskImageSize, &rect)) {
                // The position counts from the corner of the search rectangle, so the corner and
                // the negated smallest offset are added: x 100, left 20 and an offset of -3.6 give
                // 100 + 20 + 4 = 124. If the rectangle is not available, the log shows the
                // position unchanged.
                fx += rect.left + RoundAway(-minOffset.fcx);
                fy += rect.top + RoundAway(-minOffset.fcy);
            }
            // The motion as the search's own lines give it.
            double mx = 0.0;
            double my = 0.0;
            p.ShiftToMotion(CSize(sx, sy), &mx, &my);
            CString line;
            line.Format("detected object: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, "
                        "FirstImage=(%d, %d)",
                        sx, sy, mx, my, px, py, static_cast<int>(item.m_Peak), fx, fy);
            WizardLog("1ST", line);
        }
        WizardLog("1ST", "search done.");
        // The step is marked as done only when something was found. If that save fails, the
        // function leaves before WriteResult, but the frame is still told of the change.
        if (count > 0 && !SaveStepDone([&] { p.m_bFirstSearch = 1; }, reason, IDS_CHAIN_FIRST_FAILED)) {
            const CString path = m_ZelFile.GetPathName();
            SendMessage(UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(path.GetString()), 0);
            return 0;
        }
    } else {
        WizardLog("1ST", "search canceled.");
    }
    const CString path = m_ZelFile.GetPathName();
    SendMessage(UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(path.GetString()), 0);
    // Reached after a cancelled search too, so the result list is written in that case as well.
    m_ZelFile.WriteResult();
    // A search that failed or was cancelled says so, even without results.
    if (!ok) {
        reason = Text(IDS_CHAIN_FIRST_FAILED);
        return 0;
    }
    if (count == 0) {
        reason = Text(IDS_CHAIN_FIRST_NOTHING);
        return 0;
    }
    return 1;
}

int CMainFrame::DoSecondSearchStep(CDlgWizardDoProcess* page, CString& reason)
{
    CDlgProgress* progress = page->m_pProgress;
    CZelParam& p = m_ZelFile.m_Param;
    CZelSecondSearch& ss = p.m_SecondSearch;
    // As the page does, once the plate scale is known.
    if (ss.m_Scope == 3) {
        ss.m_Scope = m_ZelFile.CalcScope();
    }
    if (ss.m_RejectExtent == 4.0) {
        ss.m_RejectExtent = m_ZelFile.CalcRejectExtent();
    }
    SetMessage(progress, IDS_WIZ_SECOND_LOADING);
    // The wizard's first-search page always turns part reading off, but a run that starts with
    // this step never shows that page and keeps the project's own setting.
    if (!p.m_FirstSearch.m_bReadPartImage) {
        if (!m_ZelFile.IsMaskImageReaded()) {
            WizardLog("2ND", "image loading started.");
            if (!m_ZelFile.ReadAllMaskImage(progress)) {
                WizardLog("2ND", "image loading canceled.");
                reason = Text(IDS_CHAIN_SECOND_READ_STOPPED);
                return 0;
            }
            WizardLog("2ND", "image loading done.");
        }
        ClearFileName(progress);
    }
    // The step's files are replaced as one when all are written; while
    // another program saves the project, the step does not run.
    const std::unique_ptr<CAtomicGroup> save = CSecondSearch::BeginSave(m_ZelFile);
    if (!save) {
        reason = Text(IDS_CHAIN_SECOND_FAILED);
        return 0;
    }
    WizardLog("2ND", "search started.");
    if (progress) {
        progress->SetProgressTitle(0, Text(IDS_WIZ_SECOND_CURRENT));
        progress->SetProgressTitle(1, Text(IDS_WIZ_SECOND_ALL));
        progress->SetProgressPos(1, 0);
    }
    const int ok = CSecondSearch(m_ZelFile).Do(progress, this);
    // A failure is told apart from a cancel: this path returns without EndSave, while a cancel
    // goes on and saves what was found so far.
    if (CSecondSearch::Failed()) {
        // The user was told; nothing of the run is saved (the group goes
        // without its files) and the step has failed.
        WizardLog("2ND", "search canceled.");
        reason = Text(IDS_CHAIN_SECOND_FAILED);
        return 0;
    }
    // The cut-outs take the numbers of the objects in list order, also
    // after a cancel.
    CSecondSearch::NumberCutOuts(m_ZelFile);
    m_ZelFile.WriteResultPos();
    // The mark is saved inside the open group, so it takes effect together with the result files
    // or not at all. That is why SaveStepDone is not used here.
    if (ok) {
        p.m_bSecondSearch = 1;
        m_ZelFile.Update(1);
    }
    m_ZelFile.WriteResult();
    // A write that failed fails the save, which says so once.
    const int saved = CSecondSearch::EndSave(*save);
    // After a failed save the files on disk are the old ones, so the project in memory is read
    // back to agree with them.
    if (!saved) {
        second_search_files::ReadBack(m_ZelFile, *save);
    }
    WizardLog("2ND", !ok ? "search canceled." : saved ? "search done." : "search done; the results could not be saved.");
    const CString path = m_ZelFile.GetPathName();
    SendMessage(UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(path.GetString()), 0);
    if (!ok || !saved) {
        reason = Text(IDS_CHAIN_SECOND_FAILED);
        return 0;
    }
    // An empty list stops the chain here because the astrometry step would have no object to
    // measure.
    if (m_ZelFile.m_SecondResult.GetSize() == 0) {
        reason = Text(IDS_CHAIN_SECOND_NOTHING);
        return 0;
    }
    return 1;
}

int CMainFrame::DoAstrometryStep(CDlgWizardDoProcess* page, CString& reason)
{
    // The results are read again from the project's file, so the step also works when the run
    // starts here and no search has filled the list.
    if (!m_ZelFile.ReadResult() || m_ZelFile.m_SecondResult.GetSize() == 0) {
        reason = Text(IDS_CHAIN_NO_SECOND_RESULT);
        return 0;
    }
    if (!CAstrometry(m_ZelFile).Do(m_ZelInfo.m_ObsCode, m_ZelInfo.m_MagBand, m_nWizardObsNew, page->m_pProgress,
                                   this)) {
        reason = Text(IDS_CHAIN_ASTROMETRY_FAILED);
        return 0;
    }
    // The frame is told before the step is marked, so the project display follows the new files
    // even if saving the mark fails.
    const CString path = m_ZelFile.GetPathName();
    SendMessage(UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(path.GetString()), 0);
    return SaveStepDone([&] { m_ZelFile.m_Param.m_bAstrometry = 1; }, reason, IDS_CHAIN_ASTROMETRY_FAILED);
}
