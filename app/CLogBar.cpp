#include "CLogBar.h"

#include "AtomicGroup.h"
#include "CButton.h"
#include "CCmdUI.h"
#include "FileCalls.h"
#include "MessageBox.h"
#include "Resource.h"
#include "StringTable.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kBorder = 1;  // the system's border width and height

}  // namespace

CLogBar::CLogBar()
{
    OnCommandId(IDC_LOGBAR_LOG, [] {});
    OnCommandId(IDC_LOGBAR_RESULT, [] {});
    OnCommandId(IDC_LOGBAR_CLEAR, [this] { ClearLogPane(1); });
    OnUpdateId(IDC_LOGBAR_CLEAR, [this](CCmdUI* ui) { ui->Enable(IsLogFileOpen()); });
}

CLogBar::~CLogBar()
{
    CloseFile();
    DestroyWindow();
}

BOOL CLogBar::Create(CFrameWnd* parent)
{
    return CResizableBar::Create(parent, IDD_LOGBAR, CBRS_ALIGN_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                                 IDW_LOGBAR, IDC_LOGBAR_GRIPPER, TRUE);
}

BOOL CLogBar::OnInitDialog()
{
    CResizableBar::OnInitDialog();
    CRect rect(4, 10, 396, 60);
    MapDialogRect(&rect);
    m_wndLog.Create(WS_VISIBLE | WS_TABSTOP, rect, this, IDC_LOGBAR_LOGEDIT);
    m_wndResult.Create(WS_TABSTOP, rect, this, IDC_LOGBAR_RESULTEDIT);
    // The log and result buttons and the results pane stay hidden.
    for (UINT id : {IDC_LOGBAR_LOG, IDC_LOGBAR_RESULT, IDC_LOGBAR_RESULTEDIT}) {
        if (CWnd* item = GetDlgItem(static_cast<int>(id))) {
            item->ShowWindow(SW_HIDE);
        }
    }
    return TRUE;
}

void CLogBar::OnLayout(const CRect& content)
{
    CWnd* logButton = GetDlgItem(IDC_LOGBAR_LOG);
    CWnd* resultButton = GetDlgItem(IDC_LOGBAR_RESULT);
    CWnd* clearButton = GetDlgItem(IDC_LOGBAR_CLEAR);
    if (!logButton || !resultButton || !clearButton || !m_wndLog.GetSafeHwnd() || !m_wndResult.GetSafeHwnd()) {
        return;
    }
    CRect clear;
    clearButton->GetWindowRect(&clear);
    CRect result;
    resultButton->GetWindowRect(&result);
    const int w = clear.Width();
    const int h = clear.Height();
    const int right = content.right - 2 * kBorder;
    const int bottom = content.bottom - kBorder;
    clearButton->MoveWindow(right - w, bottom - h, w, h);
    const int editWidth = std::max(0, content.Width() - 2 * kBorder);
    const int editHeight = std::max(0, content.Height() - (result.Height() + kBorder));
    m_wndLog.MoveWindow(content.left, content.top, editWidth, editHeight);
    m_wndResult.MoveWindow(content.left, content.top, editWidth, editHeight);
}

CLogEdit* CLogBar::Pane(int pane)
{
    return pane == 1 ? &m_wndLog : pane == 2 ? &m_wndResult : nullptr;
}

const CLogEdit* CLogBar::Pane(int pane) const
{
    return pane == 1 ? &m_wndLog : pane == 2 ? &m_wndResult : nullptr;
}

CString CLogBar::GetPaneText(int pane) const
{
    const CLogEdit* edit = Pane(pane);
    return edit ? edit->GetText() : CString();
}

void CLogBar::CloseFile()
{
    if (m_pFile) {
        std::fclose(m_pFile);  // also releases the lock
        m_pFile = nullptr;
    }
}

namespace {

// Opens for reading and writing, made when missing, kept as it is; others
// may not write while it is open. Null when that fails, or when another
// program has it open. A file system without locks (flock fails otherwise
// than "held by another", as ENOLCK) keeps the log without its lock: the
// program was told once, as it opened the project, that it cannot keep
// another out there.
std::FILE* OpenForAppend(const char* path)
{
    // A link planted at the log's name is not written through.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return nullptr;
    }
    int locked = file_calls::Lock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR) {
        locked = file_calls::Lock(fd, LOCK_EX | LOCK_NB);
    }
    if (locked != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "r+b");
    if (!file) {
        ::close(fd);
    }
    return file;
}

}  // namespace

int CLogBar::OpenLogFile(int pane, const char* path)
{
    if (!path || !*path || (pane != 1 && pane != 2)) {
        return 0;
    }
    if (pane == 2) {
        m_wndResult.Clear();
        return 1;
    }
    CloseFile();
    std::FILE* file = OpenForAppend(path);
    if (file) {
        struct stat st {};
        if (::fstat(::fileno(file), &st) == 0 && st.st_size > kMaxLogSize) {
            CString question;
            question.Format(IDS_LOG_TOO_LARGE, 5);
            if (AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2) == IDYES) {
                std::fclose(file);
                CAtomicGroup::RemoveFile(path);
                file = OpenForAppend(path);
            }
        }
    }
    if (!file) {
        AfxMessageBox(IDS_LOG_CANNOT_OPEN, MB_OK | MB_ICONINFORMATION);
        m_strLogPath.Empty();
        return 0;
    }
    m_pFile = file;
    m_strLogPath = path;
    std::fseek(m_pFile, 0, SEEK_END);
    m_wndLog.Clear();
    return 1;
}

int CLogBar::CloseLogFile(int pane)
{
    if (pane != 1 && pane != 2) {
        return 0;
    }
    if (pane == 1) {
        CloseFile();
        m_strLogPath.Empty();
    }
    return 1;
}

void CLogBar::ClearLogPane(int pane)
{
    CLogEdit* edit = Pane(pane);
    if (!edit) {
        return;
    }
    edit->Clear();
    if (pane == 1 && m_pFile) {
        std::fflush(m_pFile);
        if (::ftruncate(::fileno(m_pFile), 0) == 0) {
            std::fseek(m_pFile, 0, SEEK_SET);
        }
    }
}

CString CLogBar::FormatLogLine(std::time_t when, const char* text)
{
    std::tm local {};
    ::localtime_r(&when, &local);
    char stamp[64] = {};
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    ::strftime_l(stamp, sizeof stamp, "%b %d %Y %H:%M:%S", &local, cLocale);
    CString line;
    line.Format("%s %s\r\n", stamp, text ? text : "");
    return line;
}

int CLogBar::AddLogLine(int pane, const char* text)
{
    CLogEdit* edit = Pane(pane);
    if (!edit) {
        return 0;
    }
    const CString line = FormatLogLine(std::time(nullptr), text);
    edit->AppendText(line);
    if (pane == 1 && m_pFile) {
        std::fseek(m_pFile, 0, SEEK_END);
        std::fwrite(line.GetString(), 1, static_cast<std::size_t>(line.GetLength()), m_pFile);
        std::fflush(m_pFile);
    }
    return 1;
}
