// The search menu of the main frame: each command opens the dialog of one
// step of the open project (position adjust and sky level modeless over the
// project's first image, the others modal), and each is offered once the
// step before it is marked done in the project. Orbit determination is
// offered with any open project; the search wizard has its own file. In a
// project another program holds (shown only), the steps that write it (the
// orbit step among them) are refused as they are chosen.
#include "CMainFrame.h"

#include "CCmdUI.h"
#include "CDlgZelAstrometry.h"
#include "CDlgZelDarkFlat.h"
#include "CDlgZelFirstSearch.h"
#include "CDlgZelMaskPattern.h"
#include "CDlgZelMatching.h"
#include "CDlgZelOrbit.h"
#include "CDlgZelPositionadjust.h"
#include "CDlgZelSecondSearch.h"
#include "CDlgZelSetting.h"
#include "CDlgZelSkyadjust.h"
#include "CLantrimDoc.h"
#include "COmbImage.h"
#include "CPymDoc.h"
#include "CReadParam.h"
#include "CView.h"
#include "MessageBox.h"
#include "Resource.h"

#include <initializer_list>
#include <vector>

namespace {

CDlgZelPositionadjust* PositionDialog(const std::unique_ptr<CDialog>& dialog)
{
    return static_cast<CDlgZelPositionadjust*>(dialog.get());
}

CDlgZelSkyadjust* SkyDialog(const std::unique_ptr<CDialog>& dialog)
{
    return static_cast<CDlgZelSkyadjust*>(dialog.get());
}

COmbImage* ImageOf(CDocument* doc)
{
    auto* image = dynamic_cast<CLantrimDoc*>(doc);
    return image ? image->GetImage() : nullptr;
}

}  // namespace

void CMainFrame::RegisterSearchMenu()
{
    m_pDlgPositionAdjust = std::make_unique<CDlgZelPositionadjust>(this);
    m_pDlgSkyAdjust = std::make_unique<CDlgZelSkyadjust>(this);
    SetStepDialog(1, m_pDlgPositionAdjust.get());
    SetStepDialog(2, m_pDlgSkyAdjust.get());

    using F = int CZelParam::*;
    struct Rule {
        UINT id;
        void (CMainFrame::*command)();
        std::initializer_list<F> flags;
        // The step writes the project as it runs, so a project shown only
        // refuses it before its dialog opens (the orbit step marks the
        // open project, whatever searches it links). The second search's
        // dialog shows the results and refuses its own changes before it
        // asks anything; the orbit dialog refuses a run over a search
        // another program holds before it asks anything.
        bool changes;
    };
    const Rule rules[] = {
        {ID_SEARCH_DARKFLAT, &CMainFrame::OnSearchDarkFlat, {}, true},
        {ID_SEARCH_MATCHING, &CMainFrame::OnSearchMatching, {&CZelParam::m_bDarkFlat}, true},
        {ID_SEARCH_POSITIONADJUST, &CMainFrame::OnSearchPositionAdjust, {&CZelParam::m_bDarkFlat}, true},
        {ID_SEARCH_SKYADJUST, &CMainFrame::OnSearchSkyAdjust, {&CZelParam::m_bPositionAdjust}, true},
        {ID_SEARCH_MASKPATTERN, &CMainFrame::OnSearchMaskPattern, {&CZelParam::m_bSkyAdjust}, true},
        {ID_SEARCH_FIRST, &CMainFrame::OnSearchFirst, {&CZelParam::m_bMaskPattern}, true},
        {ID_SEARCH_SECOND, &CMainFrame::OnSearchSecond, {&CZelParam::m_bFirstSearch}, false},
        {ID_SEARCH_ASTROMETRY, &CMainFrame::OnSearchAstrometry, {&CZelParam::m_bSecondSearch, &CZelParam::m_bMatching}, true},
        {ID_SEARCH_ORBIT, &CMainFrame::OnSearchOrbit, {}, true},
    };
    for (const Rule& rule : rules) {
        const auto command = rule.command;
        const std::vector<F> flags(rule.flags);
        const bool changes = rule.changes;
        OnCommandId(rule.id, [this, command, changes] {
            if (changes && RefusesProjectChange()) {
                return;
            }
            (this->*command)();
        });
        // A project is open, the steps before are done, no step image is
        // shown.
        OnUpdateId(rule.id, [this, flags](CCmdUI* ui) {
            bool allowed = !m_ZelFile.GetOpenFileName().IsEmpty() && !m_pStepDoc;
            for (F flag : flags) {
                allowed = allowed && m_ZelFile.m_Param.*flag != 0;
            }
            ui->Enable(allowed ? TRUE : FALSE);
        });
    }
    OnCommandId(ID_SEARCH_SETTING, [this] { OnSearchSetting(); });
    OnUpdateId(ID_SEARCH_SETTING, [](CCmdUI*) {});
}

CDocument* CMainFrame::OpenProjectImage(int n)
{
    if (n < 0 || n >= m_ZelFile.m_Image.GetSize()) {
        return nullptr;
    }
    const CString path = ZelJoinPath(m_ZelFile.GetImagePathName(), m_ZelFile.m_Image[n].m_FileName);
    CReadParam param;
    param.SetFileTypeDefaulted(path);
    // The step image fills the work area, whatever the window-size option.
    const int autoSize = m_bAutoWindowSize;
    m_bAutoWindowSize = 0;
    CDocument* doc = nullptr;
    const int ok = CPymDoc::MakeNewDocument(path, &param, &doc, nullptr);
    m_bAutoWindowSize = autoSize;
    if (!ok || !doc) {
        return nullptr;
    }
    for (CView* view : doc->GetViewObjects()) {
        if (CFrameWnd* frame = view->GetParentFrame()) {
            frame->ActivateFrame(SW_SHOWMAXIMIZED);
        }
    }
    doc->UpdateAllViews(nullptr);
    return doc;
}

void CMainFrame::OnSearchDarkFlat()
{
    CDlgZelDarkFlat dialog(&m_ZelInfo, &m_ZelFile, this);
    dialog.DoModal();
}

void CMainFrame::OnSearchMatching()
{
    CDlgZelMatching dialog(&m_ZelInfo, &m_ZelFile, this);
    dialog.DoModal();
}

void CMainFrame::OnSearchPositionAdjust()
{
    m_ZelFile.RemoveAllMaskImage();
    CDocument* doc = OpenProjectImage(0);
    if (!doc) {
        return;
    }
    m_pStepDoc = doc;
    m_nSavedViewTool = m_nViewTool;
    m_nViewTool = 8;
    COmbImage* image = ImageOf(doc);
    const CfPoint& stdPt = m_ZelFile.m_Param.m_StdPt;
    if (image && stdPt.x > 0 && stdPt.y > 0) {
        image->SetStdPt(0, stdPt);
        const POINT centre{stdPt.x, stdPt.y};
        OnSetReferencePoint(&centre);
    }
    CDlgZelPositionadjust* dialog = PositionDialog(m_pDlgPositionAdjust);
    dialog->Set(doc, image, nullptr);
    if (!dialog->Create(&m_ZelInfo, &m_ZelFile, this)) {
        OnCloseStepDialog();
        return;
    }
    dialog->ShowWindow(SW_SHOW);
}

void CMainFrame::OnSearchSkyAdjust()
{
    m_ZelFile.RemoveAllMaskImage();
    CDocument* doc = OpenProjectImage(0);
    if (!doc) {
        return;
    }
    m_pStepDoc = doc;
    m_nSavedViewTool = m_nViewTool;
    m_nViewTool = 0;
    const CRect sky(m_ZelFile.m_Param.m_SkyRect);
    if (!sky.IsRectEmpty()) {
        const RECT rect = sky;
        OnSetSkyRect(&rect);
    }
    CDlgZelSkyadjust* dialog = SkyDialog(m_pDlgSkyAdjust);
    dialog->Set(doc, ImageOf(doc), nullptr);
    if (!dialog->Create(&m_ZelInfo, &m_ZelFile, this)) {
        // The dialog that could not read the images has asked to close the
        // step image already.
        OnCloseStepDialog();
        return;
    }
    dialog->ShowWindow(SW_SHOW);
    if (!sky.IsRectEmpty()) {
        dialog->Update();
    }
}

void CMainFrame::OnSearchMaskPattern()
{
    m_ZelFile.RemoveAllMaskImage();
    CDlgZelMaskPattern dialog(&m_ZelInfo, &m_ZelFile, this);
    dialog.DoModal();
}

void CMainFrame::OnSearchFirst()
{
    if (m_ZelFile.m_MaskImage.GetSize() == 0) {
        AfxMessageBox(IDS_NO_MASK_PATTERN, MB_OK);
        return;
    }
    if (!m_ZelFile.ReadResult()) {
        return;
    }
    CDlgZelFirstSearch dialog(&m_ZelInfo, &m_ZelFile, this);
    dialog.DoModal();
}

void CMainFrame::OnSearchSecond()
{
    if (!m_ZelFile.ReadResult()) {
        return;
    }
    CDlgZelSecondSearch dialog(&m_ZelInfo, &m_ZelFile, this);
    dialog.DoModal();
}

void CMainFrame::OnSearchAstrometry()
{
    if (!m_ZelFile.ReadResult()) {
        return;
    }
    CDlgZelAstrometry dialog(&m_ZelInfo, &m_ZelFile, this);
    dialog.DoModal();
}

void CMainFrame::OnSearchOrbit()
{
    // Without a personal code (blanks are none) new objects get no automatic
    // names; the user says whether to go on, and the orbit dialog then runs.
    CString code = m_ZelInfo.m_PersonalCode;
    code.Trim();
    if (code.IsEmpty() && AfxMessageBox(IDS_NO_PERSONAL_CODE, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    CDlgZelOrbit dialog(&m_ZelInfo, &m_ZelFile, this);
    dialog.m_strRoot = m_ZelInfo.m_ProjectDir;
    dialog.DoModal();
    m_ZelInfo.m_ProjectDir = dialog.m_strRoot;
}

void CMainFrame::OnSearchSetting()
{
    const CString root = m_ZelInfo.m_ProjectDir;
    CDlgZelSetting dialog(&m_ZelInfo, &m_ZelFile, this);
    if (dialog.DoModal() != IDOK || m_ZelInfo.m_ProjectDir == root) {
        return;
    }
    CloseSearchProject();
    UpdateCaption();
    m_wndLogBar.CloseLogFile(1);
    ProjectTreeSetRoot(m_ZelInfo.m_ProjectDir);
}
