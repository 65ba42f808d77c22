/*
 * Hosts the project tree in a docked bar whose dialog template is registered at start-up. A root
 * may be given before the tree control exists: it is only stored then, and OnInitDialog builds the
 * tree from it once the control is subclassed. Until that point Refresh answers 0 and SelectPath
 * answers 1, and neither touches the tree.
 */
#include "CProjectBar.h"

#include "CMainFrame.h"
#include "DialogTemplate.h"
#include "Resource.h"

namespace {

constexpr int kBorder = 1;  // the system's border width and height

const DialogItemTemplate kItems[] = {
    {IDC_PROJECTBAR_GRIPPER, DialogItemKind::Static, "", WS_VISIBLE, 0, 0, 4, 200},
    {IDC_PROJECTBAR_TREE, DialogItemKind::TreeView, "",
     WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0, 0, 120, 200},
};
const DialogTemplate kTemplates[] = {
    {IDD_PROJECTBAR, WS_CHILD | WS_VISIBLE, 0, 0, 120, 200, "探索ﾂﾘｰ", kItems},
};
const CDialogTemplateRegistration kRegistration(kTemplates);

}  // namespace

CProjectBar::CProjectBar() = default;

CProjectBar::~CProjectBar()
{
    // The window goes here, while m_wndTree and the other members are still alive.
    DestroyWindow();
}

BOOL CProjectBar::Create(CFrameWnd* parent)
{
    return CResizableBar::Create(parent, IDD_PROJECTBAR, CBRS_ALIGN_LEFT | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                                 IDW_PROJECTBAR, IDC_PROJECTBAR_GRIPPER, TRUE);
}

BOOL CProjectBar::OnInitDialog()
{
    CResizableBar::OnInitDialog();
    if (m_wndTree.SubclassDlgItem(IDC_PROJECTBAR_TREE, this)) {
        m_wndTree.SetUp();
        m_bTreeReady = true;
        m_wndTree.SetRoot(m_strRoot);
        if (CMainFrame* frame = GetMainFrame()) {
            const CString open = frame->GetZelFile().GetOpenFileName();
            // A project that is already open gets its mark now; SetRoot must come first, since the
            // mark needs items to be found.
            if (!open.IsEmpty()) {
                m_wndTree.SelectPath(open, 1);
            }
        }
    }
    return TRUE;
}

void CProjectBar::OnLayout(const CRect& content)
{
    if (!m_wndTree.GetSafeHwnd()) {
        return;
    }
    // Both sizes give up 2 * kBorder = 2, and a content 1 wide yields 0 instead of -1.
    m_wndTree.MoveWindow(content.left, content.top, std::max(0, content.Width() - 2 * kBorder),
                         std::max(0, content.Height() - 2 * kBorder));
}

void CProjectBar::SetRoot(const char* path)
{
    m_strRoot = path ? path : "";
    if (m_bTreeReady) {
        m_wndTree.SetRoot(m_strRoot);
    }
}

int CProjectBar::Refresh(const char* path)
{
    return m_bTreeReady ? m_wndTree.Refresh(path) : 0;
}

int CProjectBar::SelectPath(const char* path, int flag)
{
    return m_bTreeReady ? m_wndTree.SelectPath(path, flag) : 1;
}
