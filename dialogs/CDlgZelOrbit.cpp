#include "CDlgZelOrbit.h"

#include "CIdentify.h"
#include "CDlgIdentify.h"
#include "COmbImageIO.h"
#include "CSpinButtonCtrl.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "DataExchange.h"
#include "DataFolder.h"
#include "DialogTemplate.h"
#include "FileGate.h"
#include "FrameDefs.h"
#include "IdentifySave.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "OrbitResource.h"
#include "OwnFolder.h"
#include "StringTable.h"
#include "ZelFileOps.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const DialogItemTemplate kItems[] = {
    {IDC_ORBIT_LIST_LABEL, DialogItemKind::Static, "探索ID(&I)：", kLabel, 7, 7, 80, 8},
    {IDC_ORBIT_LIST, DialogItemKind::ListBox, "",
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 7, 18, 120, 100},
    {IDC_ORBIT_NOTE, DialogItemKind::Static, "※探索IDを選択してください。", kLabel, 7, 121, 150, 8},
    {IDC_ORBIT_LIMIT_LABEL, DialogItemKind::Static, "最大平均残差(&M)：", kLabel, 7, 138, 84, 8},
    {IDC_ORBIT_LIMIT, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 92, 136, 30, 12},
    {IDC_ORBIT_LIMIT_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 122, 136, 9, 12},
    {IDC_ORBIT_LIMIT_UNIT, DialogItemKind::Static, "秒角", kLabel, 135, 138, 30, 8},
    {IDOK, DialogItemKind::Button, "実行(&E)...", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 140, 18, 60, 14},
    {IDCANCEL, DialogItemKind::Button, "閉じる(&X)", kPush, 140, 35, 60, 14},
    {ID_HELP, DialogItemKind::Button, "ﾍﾙﾌﾟ(&H)", kPush, 140, 52, 60, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_ORBIT, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 207, 157, "軌道決定/同定",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

const StringTableEntry kOrbitStrings[] = {
    {IDS_ORBIT_NO_ROOT, "フォルダ名が指定されていません。"},
    {IDS_ORBIT_NOT_IDENTIFIED, "天体が同定できませんでした。最大平均残差の値を変更して再実行してください。"},
    {IDS_ORBIT_SAME_ID, "探索ID%dと探索ID%dに同一のIDが指定されています。"},
    {IDS_ORBIT_ASK_RUN, "以下の%d夜の観測から同定を行ないます。\n"},
    {IDS_ORBIT_SELECT_IDS, "1個から10個までの探索IDを選択してください。"},
    {IDS_ORBIT_BAD_LIMIT, "最大平均残差には、0.1から20.0までの値を入力してください。"},
    {IDS_ORBIT_SEARCHES_HELD,
     "以下の探索は、ほかのプログラムが開いているか保存しているため、同定の結果を書き込めません。\n"
     "そのプログラムで探索を閉じてから実行してください。\n"},
};
const CStringTableRegistration kRegistration(kOrbitStrings);

constexpr double kMinLimit = 0.1;
constexpr double kMaxLimit = 20.0;

constexpr int kControls[] = {IDC_ORBIT_LIST_LABEL, IDC_ORBIT_LIST,       IDC_ORBIT_NOTE,
                             IDC_ORBIT_LIMIT_LABEL, IDC_ORBIT_LIMIT,     IDC_ORBIT_LIMIT_SPIN,
                             IDC_ORBIT_LIMIT_UNIT,  IDOK,                IDCANCEL,
                             ID_HELP};

// The root without trailing separators.
CString RootFolder(const CString& root)
{
    CString folder = root;
    while (folder.GetLength() > 1 &&
           (folder[folder.GetLength() - 1] == '/' || folder[folder.GetLength() - 1] == '\\')) {
        folder = folder.Left(folder.GetLength() - 1);
    }
    return folder;
}

// Whether <root>/Search/<id> is the open project's own folder. The folder,
// not the ID in the project file, says which search is the open one: a
// project in "DEMO<TAB>" holds the ID "DEMO" (the file's values lose their
// blanks), and a root may hold "demo" beside "DEMO".
bool IsOpenProjectFolder(const CZelFile* project, const CString& root, const CString& id)
{
    if (!project || !project->IsOpened()) {
        return false;
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(RootFolder(root).str()) / "Search" / id.str();
    return std::filesystem::equivalent(folder, std::filesystem::path(project->GetPathName().str()), ec) && !ec;
}

}  // namespace

CDlgZelOrbit::CDlgZelOrbit(CZelInfo* info, CZelFile* project, CWnd* parent)
    : CZelDialog(IDD_ZEL_ORBIT, parent), m_pInfo(info), m_pProject(project)
{
}

CDlgZelOrbit::~CDlgZelOrbit()
{
    DestroyWindow();
}

void CDlgZelOrbit::UpdateRegistry(int, const char*) {}

BOOL CDlgZelOrbit::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_ORBIT_LIST, this);
    // A save of an earlier run that a kill cut short is finished first.
    const CString root = RootFolder(m_strRoot);
    if (!root.IsEmpty()) {
        CIdentifySave::Recover((root + "/Object").str(), (root + "/Search").str());
    }
    InitIdList();
    // Twice the mean pixel scale of the open project, when it has one.
    if (m_dLimit == 4.0 && m_pProject) {
        const double sum = m_pProject->m_Param.m_PixelResX + m_pProject->m_Param.m_PixelResY;
        if (sum > 0.0) {
            m_dLimit = sum;
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CDlgZelOrbit::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_DoubleFmt(pDX, IDC_ORBIT_LIMIT, m_dLimit, "%.1f", 4);
}

void CDlgZelOrbit::InitIdList()
{
    m_list.ResetContent();
    const std::string search = RootFolder(m_strRoot).str() + "/Search";
    std::vector<CString> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(search, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) {
            continue;
        }
        const CString id(it->path().filename().string());
        if (COmbImageIO::IsFileExist(GetObsFileName(RootFolder(m_strRoot), id))) {
            ids.push_back(id);
        }
    }
    // By name, as the folder listing gives them where the projects come
    // from (and as the project tree shows them).
    std::sort(ids.begin(), ids.end(),
              [](const CString& a, const CString& b) { return ZelNameBefore(a.str(), b.str()); });
    for (const CString& id : ids) {
        m_list.AddString(id);
    }
    if (!m_pProject) {
        return;
    }
    // The open project's own folder is ticked.
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CString text;
        m_list.GetText(i, text);
        if (IsOpenProjectFolder(m_pProject, m_strRoot, text)) {
            m_list.SetCheck(i, 1);
            break;
        }
    }
}

int CDlgZelOrbit::CheckValue()
{
    if (m_strRoot.IsEmpty()) {
        AfxMessageBox(IDS_ORBIT_NO_ROOT, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!(m_dLimit >= kMinLimit && m_dLimit <= kMaxLimit)) {
        AfxMessageBox(IDS_ORBIT_BAD_LIMIT, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    for (CString& id : m_strId) {
        id.Empty();
    }
    int taken = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        if (!m_list.GetCheck(i)) {
            continue;
        }
        if (taken == kMaxIds) {
            AfxMessageBox(IDS_ORBIT_SELECT_IDS, MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        m_list.GetText(i, m_strId[taken]);
        const CString obs = GetObsFileName(RootFolder(m_strRoot), m_strId[taken]);
        ++taken;
        if (!COmbImageIO::IsFileExist(obs)) {
            CString text;
            text.Format(IDS_ORBIT_NO_OBS_FILE, obs.GetString());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    }
    if (taken == 0) {
        AfxMessageBox(IDS_ORBIT_SELECT_IDS, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}

void CDlgZelOrbit::EnableStatus(int enable)
{
    for (int id : kControls) {
        if (CWnd* control = GetDlgItem(id)) {
            control->EnableWindow(enable ? TRUE : FALSE);
        }
    }
}

void CDlgZelOrbit::OnDeltaposLimit(int delta)
{
    UpdateData(TRUE);
    m_dLimit += delta < 0 ? 0.1 : -0.1;
    if (m_dLimit >= kMaxLimit) {
        m_dLimit = kMaxLimit;
    } else if (m_dLimit <= kMinLimit) {
        m_dLimit = kMinLimit;
    }
    UpdateData(FALSE);
}

CJobInfo CDlgZelOrbit::MakeJob() const
{
    CJobInfo job;
    const CString root = RootFolder(m_strRoot);
    if (m_pInfo) {
        job.m_strObsCode = m_pInfo->m_ObsCode;
        job.m_strObsName = m_pInfo->m_ObsName;
        job.m_strPersonalCode = m_pInfo->m_PersonalCode;
        job.m_nPersonalNo = m_pInfo->m_PersonalCodeNo;
        job.m_Site.latitude = m_pInfo->m_Latitude;
        job.m_Site.longitude = m_pInfo->m_Longitude;
        job.m_Site.height = static_cast<double>(m_pInfo->m_Height);
        job.m_strObserver = m_pInfo->m_Observer;
        job.m_strTelescope = m_pInfo->m_Telescope;
        job.m_strMeasurer = m_pInfo->m_Measurer;
        if (!m_pInfo->m_ContactName.IsEmpty() || !m_pInfo->m_ContactAddress.IsEmpty() ||
            !m_pInfo->m_ContactMail.IsEmpty()) {
            job.m_strContact.Format("%s, %s, [%s]", m_pInfo->m_ContactName.GetString(),
                                    m_pInfo->m_ContactAddress.GetString(), m_pInfo->m_ContactMail.GetString());
        }
    }
    job.m_strObjectFolder = root + "/Object";
    job.m_strSearchFolder = root + "/Search";
    job.m_strObsCodeFile = FindProgramDataFile("VarkolinPro", "obscode.txt");
    if (m_pProject) {
        job.m_strCatalog = m_pProject->m_Param.m_CatalogueName;
    }
    // The folder names as listed: a name is never made into another one.
    for (int i = 0; i < kMaxIds; ++i) {
        job.m_strSearchId[i] = m_strId[i];
    }
    job.m_dResidualLimit = m_dLimit;
    return job;
}

void CDlgZelOrbit::OnOK()
{
    if (!UpdateData(TRUE) || !CheckValue()) {
        return;
    }
    CJobInfo job = MakeJob();
    int count = 0;
    while (count < kMaxIds && !job.m_strSearchId[count].IsEmpty()) {
        ++count;
    }
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (job.m_strSearchId[i].CompareNoCase(job.m_strSearchId[j]) == 0) {
                CString text;
                text.Format(IDS_ORBIT_SAME_ID, i + 1, j + 1);
                AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
                return;
            }
        }
    }
    // The run writes in every search it takes: one that another program
    // holds refuses it, before anything is asked.
    const std::vector<CString> ids(job.m_strSearchId, job.m_strSearchId + count);
    std::vector<CString> held = CIdentifySave::HeldSearches(job.m_strSearchFolder, ids);
    // The open project is marked with them, whether or not it takes part.
    if (m_pProject && m_pProject->IsOpened() && !TakesPart(count) &&
        file_gate::MayChange(m_pProject->GetPathName().str(), nullptr, 0) == EWOULDBLOCK) {
        held.insert(held.begin(), CString(own_folder::ShownName(ZelLastComponent(m_pProject->GetPathName()).str())));
    }
    if (!held.empty()) {
        CString text;
        text.LoadString(IDS_ORBIT_SEARCHES_HELD);
        for (const CString& id : held) {
            text += "  " + id + "\n";
        }
        text.TrimRight();
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CString question;
    question.Format(IDS_ORBIT_ASK_RUN, count);
    for (int i = 0; i < count; ++i) {
        question += "  " + job.m_strSearchId[i] + "\n";
    }
    question.TrimRight();
    if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
        return;
    }

    // The orbit flags go with the objects' files the user keeps.
    job.m_fnSaveWith = [this, count] { WriteOrbitFlags(count); };
    EnableStatus(0);
    int result = 0;
    {
        CIdentify identify(this);
        CDlgIdentifyResultView dialogView;
        if (!CIdentify::GetDefaultResultView()) {
            identify.SetResultView(&dialogView);
        }
        result = identify.Doit(&job);
    }
    EnableStatus(1);

    if (result == 1) {
        // A run whose result dialog was shown is a done orbit step, however
        // that dialog was closed: the flags were saved with the objects,
        // or are saved now.
        const bool marked = job.m_nSavedObjects > 0 || MarkProjects(job, count);
        if (marked && m_pProject && m_pProject->IsOpened()) {
            m_pProject->m_Param.m_bOrbit = 1;
        }
        if (m_pInfo) {
            m_pInfo->m_PersonalCodeNo = job.m_nPersonalNo;
        }
    } else if (result != 2) {
        AfxMessageBox(IDS_ORBIT_NOT_IDENTIFIED, MB_OK | MB_ICONEXCLAMATION);
    }
}

bool CDlgZelOrbit::TakesPart(int idCount) const
{
    for (int i = 0; i < idCount; ++i) {
        if (!m_strId[i].IsEmpty() && IsOpenProjectFolder(m_pProject, m_strRoot, m_strId[i])) {
            return true;
        }
    }
    return false;
}

void CDlgZelOrbit::WriteOrbitFlags(int idCount)
{
    const auto mark = [](const CString& path) {
        CZelFile project;
        if (!project.Open(path)) {
            return;
        }
        project.m_Param.m_bOrbit = 1;
        project.Update(1);
        project.Close();
    };
    // The open project, also when it took no part in the run.
    if (m_pProject && m_pProject->IsOpened() && !TakesPart(idCount)) {
        mark(m_pProject->GetOpenFileName());
    }
    // Each project of the run through its file under the search root (the
    // open one too: the save takes the files by their place below the
    // root).
    const CString root = RootFolder(m_strRoot);
    for (int i = 0; i < idCount; ++i) {
        const CString path = m_strId[i].IsEmpty() ? CString() : GetZelFileName(root, m_strId[i]);
        if (!path.IsEmpty() && COmbImageIO::IsFileExist(path)) {
            mark(path);
        }
    }
}

bool CDlgZelOrbit::MarkProjects(const CJobInfo& job, int idCount)
{
    CIdentifySave save(job);
    if (!save.IsOpen()) {
        return false;
    }
    WriteOrbitFlags(idCount);
    return save.Commit();
}

void CDlgZelOrbit::OnCancel()
{
    UpdateData(TRUE);
    // The open project is saved by the program that may change it, and
    // only where something changed (a save that changes nothing writes
    // nothing): a copy that shows another program's project says nothing.
    if (m_pProject && m_pProject->IsOpened() && file_gate::MayChange(m_pProject->GetPathName().str(), nullptr, 0) != EWOULDBLOCK) {
        m_pProject->Update(1);
    }
    CZelDialog::OnCancel();
}

LRESULT CDlgZelOrbit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == UDN_DELTAPOS && static_cast<int>(hdr->idFrom) == IDC_ORBIT_LIMIT_SPIN) {
            OnDeltaposLimit(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            return 1;
        }
    }
    return CZelDialog::WindowProc(message, wParam, lParam);
}
