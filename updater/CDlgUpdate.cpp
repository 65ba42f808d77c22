#include "CDlgUpdate.h"

#include "CDlgNetworkSetting.h"
#include "CHttpSocket.h"
#include "CProgressCtrl.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "ChartFiles.h"
#include "DataFolder.h"
#include "DialogTemplate.h"
#include "ElementInstall.h"
#include "MessageBox.h"
#include "OutsideFile.h"
#include "Messages.h"
#include "PrivateProfile.h"
#include "UpdResource.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A label's height (11 units) holds a line of the fonts of a Linux desktop,
// whose Japanese and Latin faces are taller than the template's 8 units.
const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "彗星", WS_VISIBLE | SS_LEFT, 10, 10, 40, 11},
    {IDC_UPDATE_COMET_DATE, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFT, 55, 10, 80, 11},
    {IDC_UPDATE_COMET_COUNT, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFT, 140, 10, 85, 11},
    {0xFFFF, DialogItemKind::Static, "小惑星", WS_VISIBLE | SS_LEFT, 10, 24, 40, 11},
    {IDC_UPDATE_MINOR_PLANET_DATE, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFT, 55, 24, 80, 11},
    {IDC_UPDATE_MINOR_PLANET_COUNT, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFT, 140, 24, 85, 11},
    {IDC_UPDATE_STATUS_LABEL, DialogItemKind::Static, "状態：", WS_VISIBLE | SS_LEFT, 10, 44, 30, 11},
    {IDC_UPDATE_STATUS, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFTNOWORDWRAP, 40, 44, 185, 11},
    {IDC_UPDATE_PROGRESS, DialogItemKind::Progress, "", WS_VISIBLE, 10, 58, 215, 10},
    {IDC_UPDATE_NETCFG, DialogItemKind::Button, "ﾈｯﾄﾜｰｸ設定(&S)...", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10,
     80, 70, 14},
    {IDOK, DialogItemKind::Button, "ﾃﾞｰﾀ更新実行(&E)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 97, 80, 70, 14},
    {IDCANCEL, DialogItemKind::Button, "閉じる(&C)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 172, 80, 53, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_UPDATE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 235, 102, "ﾃﾞｰﾀ更新", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

constexpr const char* kControlFilePath = "/products/vrkapp/data/vrkmap.ini";
constexpr int kMaxRedirects = 5;
constexpr int kBlockSize = 8192;
// A real control file has a few hundred bytes.
constexpr long long kMaxControlFileBytes = 64 * 1024;
constexpr int kDefaultMaxFileMegabytes = 1024;
constexpr int kProfileValueSize = 8192;
// Seconds: a connection that does not come up, a server that stays
// silent, and one whole exchange (the request, its redirects and the body;
// a data file gets a second more for each kBytesPerExtraSecond of its
// SIZE, so a slow but steady line can fetch a large file).
constexpr int kDefaultConnectSeconds = 30;
constexpr int kDefaultReceiveSeconds = 30;
constexpr int kDefaultTransferSeconds = 600;
constexpr int kMaxSeconds = 24 * 60 * 60;
constexpr long long kBytesPerExtraSecond = 64 * 1024;

CString Key()
{
    CString key;
    key.LoadString(IDS_UPDATE_KEY);
    return key;
}

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

CString ReadSetting(const char* name, const char* defaultValue)
{
    CString value;
    CRegistry::Read(Key(), name, defaultValue, value);
    return value;
}

// A setting in seconds, 1 to a day; the default for anything else.
int ReadSeconds(const char* name, int defaultSeconds)
{
    const long long seconds = std::atoll(ReadSetting(name, std::to_string(defaultSeconds).c_str()));
    return seconds >= 1 && seconds <= kMaxSeconds ? static_cast<int>(seconds) : defaultSeconds;
}

// The deadline of one exchange in milliseconds; bytes is the SIZE of a
// data file (0 for the control file).
int ExchangeDeadlineMs(int seconds, long long bytes)
{
    const long long ms = static_cast<long long>(seconds) * 1000 + (bytes > 0 ? bytes : 0) * 1000 / kBytesPerExtraSecond;
    return ms < INT_MAX ? static_cast<int>(ms) : INT_MAX;
}

void Tell(UINT id, UINT icon)
{
    AfxMessageBox(id, MB_OK | icon);
}

std::string TempFolder()
{
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') {
        return tmp;
    }
    return "/tmp";
}

// A date written YYYY?MM?DD (any separators, anything after the day) as
// the eight digits YYYYMMDD; empty when the text has not that form.
std::string DateDigits(const CString& date)
{
    const std::string& s = date.str();
    if (s.size() < 10) {
        return {};
    }
    std::string digits = s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2);
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return {};
        }
    }
    return digits;
}

// A SIZE value: a decimal count of bytes that fits an int.
bool ParseSize(const char* text, int* out)
{
    const std::string s = CString(text).str();
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long long v = std::atoll(s.c_str());
    if (v > 0x7FFFFFFF) {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

// Notes on the error output an item of the control file that is passed
// over; the server's texts are shown with their control characters masked.
void LogSkippedItem(const CString& section, const CString& file)
{
    auto shown = [](const CString& text) {
        std::string s = text.str().substr(0, 200);
        for (char& c : s) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                c = '?';
            }
        }
        return s;
    };
    std::fprintf(stderr, "update: item [%s] passed over: FILE \"%s\" is not an element file of the chart\n",
                 shown(section).c_str(), shown(file).c_str());
}

// Lines of a text file that begin with the letter; -1 when the file cannot
// be read. Only a regular file is read (a FIFO or a device at its name is
// refused without waiting), and no more than it held when it was opened.
int CountLinesBeginningWith(const char* path, char letter)
{
    const int fd = outside_file::Open(path);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    std::string block(64 * 1024, '\0');
    long long left = st.st_size;
    int count = 0;
    bool atLineStart = true;
    while (left > 0) {
        const ssize_t n = ::read(fd, block.data(), static_cast<std::size_t>(std::min<long long>(left, block.size())));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        left -= n;
        for (ssize_t i = 0; i < n; ++i) {
            if (atLineStart && block[static_cast<std::size_t>(i)] == letter) {
                ++count;
            }
            atLineStart = block[static_cast<std::size_t>(i)] == '\n';
        }
    }
    ::close(fd);
    return count;
}

// A release date's day, local noon: the modification time an installed
// element file takes, so that the file's date is the date the server gave.
std::time_t ReleaseTime(const std::string& digits)
{
    std::tm local {};
    local.tm_year = std::atoi(digits.substr(0, 4).c_str()) - 1900;
    local.tm_mon = std::atoi(digits.substr(4, 2).c_str()) - 1;
    local.tm_mday = std::atoi(digits.substr(6, 2).c_str());
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    return t == static_cast<std::time_t>(-1) ? 0 : t;
}

// Whether a modification time is the one an installation gives a file
// dated YYYYMMDD: local noon of that day in the time zone the update ran
// in, which may be any zone (UTC-12 to UTC+14, whole quarter hours), to the
// second. Read in another zone such a file's date may be a day off; it is
// still the release it was installed as.
bool IsReleaseTime(const timespec& modified, int date)
{
    std::tm day {};
    day.tm_year = date / 10000 - 1900;
    day.tm_mon = date / 100 % 100 - 1;
    day.tm_mday = date % 100;
    day.tm_hour = 12;
    const std::time_t noonUtc = ::timegm(&day);
    if (noonUtc == static_cast<std::time_t>(-1) || modified.tv_nsec != 0) {
        return false;
    }
    const long long offset = static_cast<long long>(noonUtc) - static_cast<long long>(modified.tv_sec);
    return offset >= -12 * 3600 && offset <= 14 * 3600 && offset % 900 == 0;
}

// A DATA value: a path relative to the control file's folder that stays
// inside it, as written into the request line. Segments of letters,
// digits and "-._~+", joined by "/", none of them "." or ".."; nothing
// else (no scheme, host, query, escape, blank or control character).
bool IsPlainDataPath(const CString& data)
{
    const std::string& s = data.str();
    if (s.empty() || s.size() > 1024) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = s.find('/', start);
        const std::string segment = s.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~+") !=
                std::string::npos) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

}  // namespace

CDlgUpdate::CDlgUpdate(CWnd* parent) : CDialog(IDD_UPDATE, parent) {}

CDlgUpdate::~CDlgUpdate()
{
    DeleteTemporaryFiles();
    DestroyWindow();
}

// ---------------------------------------------------------------------------
// Settings, status and the installed files

int CDlgUpdate::IsDebugMode()
{
    return std::atoi(ReadSetting("Debug", "0")) != 0 ? 1 : 0;
}

void CDlgUpdate::DispatchWindowsMessage()
{
    PumpMessages();
}

void CDlgUpdate::DisplayMessage(int id)
{
    DisplayMessage(Text(static_cast<UINT>(id)).GetString());
}

void CDlgUpdate::DisplayMessage(const char* text)
{
    SetDlgItemText(IDC_UPDATE_STATUS, CString(" ") + text);
}

void CDlgUpdate::GetNetworkSettings()
{
    m_bUseProxy = std::atoi(ReadSetting("UseProxy", "0")) != 0 ? 1 : 0;
    m_strProxyAddress = ReadSetting("ProxyAddress", "localhost");
    m_nProxyPort = std::atoi(ReadSetting("ProxyPort", "3128"));
    m_nConnectTimeout = ReadSeconds("ConnectTimeout", kDefaultConnectSeconds);
    m_nReceiveTimeout = ReadSeconds("ReceiveTimeout", kDefaultReceiveSeconds);
    m_nTransferTimeout = ReadSeconds("TransferTimeout", kDefaultTransferSeconds);
    int megabytes = std::atoi(ReadSetting("MaxFileSize", std::to_string(kDefaultMaxFileMegabytes).c_str()));
    if (megabytes <= 0) {
        megabytes = kDefaultMaxFileMegabytes;
    }
    m_nMaxFileBytes = static_cast<long long>(megabytes) * 1024 * 1024;
}

CString CDlgUpdate::FormatUpdateDate(const char* date)
{
    const CString value(date);
    CString text;
    if (value.GetLength() == 8) {
        text.Format(IDS_UPDATE_DATE, std::atoi(value.Left(4)), std::atoi(value.Mid(4, 2)), std::atoi(value.Mid(6, 2)));
    } else {
        text.LoadString(IDS_UPDATE_NO_DATE);
    }
    return text;
}

CString CDlgUpdate::GetObjectDataCountMsg(const char* file, char kind)
{
    const int count = CountLinesBeginningWith(FindChartFile(file), kind);
    CString text;
    if (count < 0) {
        text.LoadString(IDS_UPDATE_NO_COUNT);
    } else {
        text.Format(IDS_UPDATE_COUNT, count);
    }
    return text;
}

void CDlgUpdate::ShowLastUpdate()
{
    SetDlgItemText(IDC_UPDATE_COMET_DATE, FormatUpdateDate(ReadSetting(kCometElementFile, "")));
    SetDlgItemText(IDC_UPDATE_MINOR_PLANET_DATE, FormatUpdateDate(ReadSetting(kMinorPlanetElementFile, "")));
    SetDlgItemText(IDC_UPDATE_COMET_COUNT, GetObjectDataCountMsg(kCometElementFile, 'C'));
    SetDlgItemText(IDC_UPDATE_MINOR_PLANET_COUNT, GetObjectDataCountMsg(kMinorPlanetElementFile, 'M'));
}

void CDlgUpdate::PreUpdateRegistryDate()
{
    for (const char* file : {kCometElementFile, kMinorPlanetElementFile}) {
        struct stat st {};
        if (::stat(FindChartFile(file), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        // The file as an update left it (the chart's own edits keep that
        // time too): its release date stays as recorded, in any time zone.
        const int recorded = std::atoi(ReadSetting(file, ""));
        if (recorded > 0 && IsReleaseTime(st.st_mtim, recorded)) {
            continue;
        }
        std::tm local {};
        if (!::localtime_r(&st.st_mtime, &local)) {
            continue;
        }
        const int fileDate = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
        if (recorded < fileDate) {
            CString value;
            value.Format("%8d", fileDate);
            CRegistry::Write(Key(), file, value);
        }
    }
}

// ---------------------------------------------------------------------------
// The dialog

BOOL CDlgUpdate::OnInitDialog()
{
    CDialog::OnInitDialog();
    const bool debug = IsDebugMode() != 0;
    const CString server = ReadSetting(debug ? "TestServer" : "Server", "");
    if (server.IsEmpty()) {
        m_strControlUrl.LoadString(debug ? IDS_UPDATE_TEST_URL : IDS_UPDATE_URL);
    } else {
        m_strControlUrl = CString("http://") + server + kControlFilePath;
    }
    if (CWnd* label = GetDlgItem(IDC_UPDATE_STATUS_LABEL)) {
        label->EnableWindow(FALSE);
    }
    GetNetworkSettings();
    {
        CWaitCursor wait;
        PreUpdateRegistryDate();
        ShowLastUpdate();
    }
    return TRUE;
}

void CDlgUpdate::DoDataExchange(CDataExchange*) {}

BOOL CDlgUpdate::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_UPDATE_NETCFG && HIWORD(wParam) == BN_CLICKED) {
        OnNetcfgSetup();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgUpdate::OnOK()
{
    if (m_bBusy || m_bInstalled) {
        return;
    }
    auto enable = [this](int id, BOOL on) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(on);
        }
    };
    DisplayMessage(IDS_UPDATE_COMMUNICATING);
    enable(IDC_UPDATE_STATUS_LABEL, TRUE);
    enable(IDC_UPDATE_NETCFG, FALSE);
    enable(IDOK, FALSE);
    SetDlgItemText(IDCANCEL, Text(IDS_UPDATE_CANCEL));
    // Cancel works from the first exchange on, so a server that keeps
    // silent, or sends without end, never holds the dialog.
    m_bBusy = 1;
    m_bCancel = 0;
    enable(IDCANCEL, TRUE);

    CString controlFile;
    if (GetNetworkControlFile(controlFile)) {
        if (UpdateAsControlFile(controlFile)) {
            m_bInstalled = 1;
        }
        enable(IDCANCEL, FALSE);
        DisplayMessage(m_bInstalled ? IDS_UPDATE_DONE : IDS_UPDATE_NOT_DONE);
    } else {
        DisplayMessage(IDS_UPDATE_NOT_DONE);
    }
    m_bBusy = 0;

    if (!controlFile.IsEmpty()) {
        ::unlink(controlFile);
    }
    SetProgress(0, 0);
    SetDlgItemText(IDCANCEL, Text(IDS_UPDATE_CLOSE));
    if (!m_bInstalled) {
        enable(IDC_UPDATE_NETCFG, TRUE);
        enable(IDOK, TRUE);
    }
    enable(IDCANCEL, TRUE);
}

void CDlgUpdate::OnCancel()
{
    if (m_bBusy) {
        m_bCancel = 1;
        return;
    }
    EndDialog(m_bInstalled ? IDOK : IDCANCEL);
}

void CDlgUpdate::OnNetcfgSetup()
{
    CDlgNetworkSetting dialog(this);
    dialog.m_bUseProxy = m_bUseProxy;
    dialog.m_strProxyAddress = m_strProxyAddress;
    dialog.m_nProxyPort = m_nProxyPort;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    m_bUseProxy = dialog.m_bUseProxy ? 1 : 0;
    m_strProxyAddress = dialog.m_strProxyAddress;
    m_nProxyPort = dialog.m_nProxyPort;
    CString number;
    number.Format("%d", m_bUseProxy);
    CRegistry::Write(Key(), "UseProxy", number);
    CRegistry::Write(Key(), "ProxyAddress", m_strProxyAddress);
    number.Format("%d", m_nProxyPort);
    CRegistry::Write(Key(), "ProxyPort", number);
}

CProgressCtrl* CDlgUpdate::GetProgress()
{
    return dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_UPDATE_PROGRESS));
}

void CDlgUpdate::SetProgress(long long done, long long total)
{
    if (CProgressCtrl* bar = GetProgress()) {
        bar->SetPos(total > 0 ? static_cast<int>(done * 100 / total) : 0);
    }
}

// ---------------------------------------------------------------------------
// HTTP

int CDlgUpdate::AnalyzeURL(const char* url, CString& host, CString& path, int* port)
{
    const std::string s = url ? url : "";
    if (s.compare(0, 7, "http://") != 0) {
        return 0;
    }
    for (unsigned char c : s) {
        if (c <= 0x20 || c == 0x7F) {
            return 0;  // a blank or a line break would change the request
        }
    }
    std::size_t pos = s.find_first_of("/:", 7);
    const std::string name = s.substr(7, pos == std::string::npos ? std::string::npos : pos - 7);
    if (name.empty()) {
        return 0;
    }
    int number = 80;
    if (pos != std::string::npos && s[pos] == ':') {
        ++pos;
        const std::size_t digits = s.find_first_not_of("0123456789", pos);
        const std::size_t count = (digits == std::string::npos ? s.size() : digits) - pos;
        if (count == 0 || count > 5) {
            return 0;
        }
        number = std::atoi(s.substr(pos, count).c_str());
        pos += count;
        if (number < 1 || number > 65535 || (pos < s.size() && s[pos] != '/')) {
            return 0;
        }
        if (pos == s.size()) {
            pos = std::string::npos;
        }
    }
    host = name;
    path = pos == std::string::npos ? CString("/") : CString(s.substr(pos));
    if (port) {
        *port = number;
    }
    return 1;
}

int CDlgUpdate::OpenHttpConnection(CHttpSocket& socket, const char* host, int port)
{
    socket.Close();
    socket.SetTimeouts(m_nConnectTimeout * 1000, m_nReceiveTimeout * 1000);
    socket.SetBlockingHook([this] {
        DispatchWindowsMessage();
        return m_bCancel ? FALSE : TRUE;
    });
    if (!socket.Create()) {
        Tell(IDS_UPDATE_NO_NETWORK, MB_ICONINFORMATION);
        return 0;
    }
    const BOOL connected = m_bUseProxy ? socket.Connect(m_strProxyAddress, m_nProxyPort) : socket.Connect(host, port);
    if (!connected) {
        ReportSocketFailure(socket, socket.GetLastError() == CSocket::kErrorCreate ? IDS_UPDATE_NO_NETWORK
                                                                                   : IDS_UPDATE_NO_CONNECTION);
        return 0;
    }
    return 1;
}

void CDlgUpdate::ReportSocketFailure(const CHttpSocket& socket, UINT message)
{
    if (m_bCancel || socket.GetLastError() == CSocket::kErrorCancelled) {
        Tell(IDS_UPDATE_CANCELLED, MB_ICONINFORMATION);
    } else {
        Tell(message, MB_ICONINFORMATION);
    }
}

BOOL CDlgUpdate::OpenExchange(CHttpSocket& socket, CString& url, long long* contentLength, UINT badUrlMessage)
{
    for (int redirects = 0;; ++redirects) {
        CString host;
        CString path;
        int port = 80;
        if (!AnalyzeURL(url, host, path, &port)) {
            Tell(badUrlMessage, MB_ICONINFORMATION);
            return FALSE;
        }
        if (!OpenHttpConnection(socket, host, port)) {
            return FALSE;
        }
        CString hostField = host;
        if (port != 80) {
            hostField += ":" + CString(std::to_string(port));
        }
        const CString request =
            "GET " + (m_bUseProxy ? url : path) + " HTTP/1.0\r\n" + "Host: " + hostField + "\r\n" + "\r\n";
        if (socket.Send(request.GetString(), request.GetLength()) != request.GetLength()) {
            socket.Close();
            ReportSocketFailure(socket, IDS_UPDATE_ACCESS_FAILED);
            return FALSE;
        }
        CString location;
        *contentLength = -1;
        switch (socket.ReadResponseHeader(location, contentLength)) {
        case CHttpSocket::kHeaderOk:
            return TRUE;
        case CHttpSocket::kHeaderRedirect:
            socket.Close();
            if (redirects == kMaxRedirects) {
                Tell(IDS_UPDATE_ACCESS_FAILED, MB_ICONINFORMATION);
                return FALSE;
            }
            url = location;
            break;
        case CHttpSocket::kHeaderStatus:
            socket.Close();
            Tell(IDS_UPDATE_DOWNLOAD_FAILED, MB_ICONINFORMATION);
            return FALSE;
        default:
            socket.Close();
            // A server that took the connection and then kept silent, or
            // was still sending its header at the deadline: the network
            // worked, the server did not answer in time.
            ReportSocketFailure(socket, socket.GetLastError() == CSocket::kErrorTimeout ? IDS_UPDATE_TIMED_OUT
                                                                                        : IDS_UPDATE_ACCESS_FAILED);
            return FALSE;
        }
    }
}

int CDlgUpdate::GetNetworkControlFile(CString& path)
{
    path.Empty();
    CHttpSocket socket;
    socket.SetDeadline(ExchangeDeadlineMs(m_nTransferTimeout, 0));
    long long length = -1;
    if (!OpenExchange(socket, m_strControlUrl, &length, IDS_UPDATE_BAD_URL)) {
        return 0;
    }
    std::string name = TempFolder() + "/QNUXXXXXX";
    const int fd = ::mkstemp(name.data());
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!file) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
        }
        Tell(IDS_UPDATE_NO_TEMP_FILE, MB_ICONINFORMATION);
        return 0;
    }
    auto fail = [&](UINT message) {
        std::fclose(file);
        ::unlink(name.c_str());
        ReportSocketFailure(socket, message);
        return 0;
    };
    long long received = 0;
    CString line;
    for (;;) {
        const int n = socket.ReadLine(line);
        if (n < 0) {
            // A deadline or a silent server ends the file: that is no bad
            // data from the server.
            return fail(socket.GetLastError() == CSocket::kErrorTimeout ? IDS_UPDATE_TIMED_OUT
                                                                        : IDS_UPDATE_BAD_CONTROL_DATA);
        }
        if (n == 0) {
            break;
        }
        received += n;
        if (received > kMaxControlFileBytes || (length >= 0 && received > length)) {
            return fail(IDS_UPDATE_BAD_CONTROL_DATA);
        }
        line.TrimRight("\r\n");
        line += '\n';
        std::fputs(line, file);
        DispatchWindowsMessage();
        if (m_bCancel) {
            return fail(IDS_UPDATE_CANCELLED);
        }
    }
    socket.Close();
    if (length >= 0 && received < length) {
        return fail(IDS_UPDATE_BAD_CONTROL_DATA);  // the body ended early
    }
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        ::unlink(name.c_str());
        Tell(IDS_UPDATE_NO_TEMP_FILE, MB_ICONINFORMATION);
        return 0;
    }
    path = name;
    return 1;
}

int CDlgUpdate::DownloadOneFile(const char* url, const char* localFile, long long bytesBefore, long long totalBytes,
                                CProgressCtrl* progress, long long expectedBytes)
{
    // The most this download may bring: the SIZE of the control file, and
    // never more than MaxFileSize.
    const long long limit = expectedBytes >= 0 && expectedBytes < m_nMaxFileBytes ? expectedBytes : m_nMaxFileBytes;
    if (expectedBytes > m_nMaxFileBytes) {
        Tell(IDS_UPDATE_DOWNLOAD_FAILED, MB_ICONINFORMATION);
        return 0;
    }
    CString current(url);
    CHttpSocket socket;
    socket.SetDeadline(ExchangeDeadlineMs(m_nTransferTimeout, limit));
    long long length = -1;
    if (!OpenExchange(socket, current, &length, IDS_UPDATE_BAD_DATA_URL)) {
        return 0;
    }
    if (length > limit) {
        socket.Close();
        Tell(IDS_UPDATE_DOWNLOAD_FAILED, MB_ICONINFORMATION);
        return 0;
    }
    auto show = [&](long long done) {
        if (progress) {
            progress->SetPos(totalBytes > 0 ? static_cast<int>(done * 100 / totalBytes) : 0);
        }
    };
    show(bytesBefore);
    const int fd = ::open(localFile, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Tell(IDS_UPDATE_WRITE_FAILED, MB_ICONINFORMATION);
        return 0;
    }
    auto fail = [&](UINT message) {
        ::close(fd);
        ::unlink(localFile);
        ReportSocketFailure(socket, message);
        return 0;
    };
    std::string block(kBlockSize, '\0');
    long long received = 0;
    for (;;) {
        // Without a Content-Length one byte more than the limit is asked
        // for, to learn that the body is too long; it is never written.
        long long want = (length >= 0 ? length : limit + 1) - received;
        if (want > kBlockSize) {
            want = kBlockSize;
        }
        if (want <= 0) {
            break;
        }
        const int n = socket.ReceiveData(block.data(), static_cast<int>(want));
        if (n == 0) {
            break;
        }
        if (n < 0) {
            return fail(IDS_UPDATE_DOWNLOAD_FAILED);
        }
        if (received + n > limit) {
            return fail(IDS_UPDATE_DOWNLOAD_FAILED);
        }
        received += n;
        for (int done = 0; done < n;) {
            const ssize_t w = ::write(fd, block.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return fail(IDS_UPDATE_WRITE_FAILED);
            }
            done += static_cast<int>(w);
        }
        show(bytesBefore + received);
        DispatchWindowsMessage();
        if (m_bCancel) {
            return fail(IDS_UPDATE_CANCELLED);
        }
    }
    socket.Close();
    if (length >= 0 && received < length) {
        return fail(IDS_UPDATE_DOWNLOAD_FAILED);  // the body ended early
    }
    if (::close(fd) != 0) {
        ::unlink(localFile);
        Tell(IDS_UPDATE_WRITE_FAILED, MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The update

CString CDlgUpdate::MakeUrl(const char* relative)
{
    const int slash = m_strControlUrl.ReverseFind('/');
    return m_strControlUrl.Left(slash + 1) + relative;
}

CString CDlgUpdate::MakeTargetFileName(const char* file)
{
    return GetChartDataFolder() + file;
}

int CDlgUpdate::GetUpdateObject(CUpdateObject& item, const char* controlFile, const char* section)
{
    std::string value(kProfileValueSize, '\0');
    auto read = [&](const char* key) {
        const DWORD n =
            GetPrivateProfileString(section, key, "", value.data(), static_cast<DWORD>(value.size()), controlFile);
        return CString(value.data(), static_cast<int>(n));
    };
    item = CUpdateObject();
    item.m_strSection = section;
    const CString file = read("FILE");
    item.m_strData = read("DATA");
    const CString size = read("SIZE");
    item.m_strDate = read("DATE");
    const char* known = KnownElementFileName(file);
    item.m_strFile = known ? CString(known) : file;
    if (!known || !ParseSize(size, &item.m_nSize) || DateDigits(item.m_strDate).empty() ||
        !IsPlainDataPath(item.m_strData)) {
        return 0;
    }
    return 1;
}

int CDlgUpdate::IsThisLatestFile(const CUpdateObject& item)
{
    const std::string date = DateDigits(item.m_strDate);
    if (date.empty()) {
        return 0;
    }
    return std::atoi(ReadSetting(item.m_strFile, "")) < std::atoi(date.c_str()) ? 1 : 0;
}

int CDlgUpdate::UpdateAsControlFile(const char* controlFile)
{
    std::string value(kProfileValueSize, '\0');
    auto global = [&](const char* key) {
        const DWORD n =
            GetPrivateProfileString("GLOBAL", key, "", value.data(), static_cast<DWORD>(value.size()), controlFile);
        return CString(value.data(), static_cast<int>(n));
    };
    if (global("KEY") != Text(IDS_UPDATE_CONTROL_KEY)) {
        Tell(IDS_UPDATE_BAD_CONTROL_FILE, MB_ICONEXCLAMATION);
        return 0;
    }
    m_arrUpdate.clear();
    std::vector<CString> listed;
    for (int n = 1;; ++n) {
        const CString section = global(("SECTION" + std::to_string(n)).c_str());
        if (section.GetLength() < 2) {
            break;
        }
        CUpdateObject item;
        const bool wellFormed = GetUpdateObject(item, controlFile, section) != 0;
        // Items for other files may be listed for other programs; this one
        // installs only its element files, and passes over the rest.
        if (!KnownElementFileName(item.m_strFile)) {
            LogSkippedItem(section, item.m_strFile);
            continue;
        }
        // An item of an element file must be whole and listed once; one
        // that is not makes the whole control file suspect.
        bool valid = wellFormed;
        for (const CString& file : listed) {
            valid = valid && file != item.m_strFile;
        }
        if (!valid) {
            m_arrUpdate.clear();
            Tell(IDS_UPDATE_BAD_CONTROL_FILE, MB_ICONEXCLAMATION);
            return 0;
        }
        listed.push_back(item.m_strFile);
        // An item of SIZE 0 has nothing to download.
        if (item.m_nSize > 0 && IsThisLatestFile(item)) {
            m_arrUpdate.push_back(item);
        }
    }
    if (listed.empty()) {
        // No SECTIONn, or no item for an element file: nothing to compare.
        Tell(IDS_UPDATE_NO_ITEMS, MB_ICONEXCLAMATION);
        return 0;
    }
    long long total = 0;
    for (const CUpdateObject& item : m_arrUpdate) {
        total += item.m_nSize;
    }
    if (m_arrUpdate.empty() || total == 0) {
        Tell(IDS_UPDATE_LATEST, MB_ICONEXCLAMATION);
        return 0;
    }
    const int result = DownloadAllFiles(total) && InflateAndInstallFiles() ? 1 : 0;
    DeleteTemporaryFiles();
    return result;
}

int CDlgUpdate::DownloadAllFiles(long long totalBytes)
{
    std::string folder = TempFolder() + "/QNUXXXXXX";
    if (!::mkdtemp(folder.data())) {  // a new folder only this user can enter
        Tell(IDS_UPDATE_NO_TEMP_FOLDER, MB_ICONINFORMATION);
        return 0;
    }
    m_strTempFolder = folder;
    SetProgress(0, 0);
    long long done = 0;
    for (CUpdateObject& item : m_arrUpdate) {
        CString status;
        status.Format(IDS_UPDATE_DOWNLOADING, "");
        DisplayMessage(status);
        std::string file = folder + "/QNUXXXXXX";
        const int fd = ::mkstemp(file.data());
        if (fd < 0) {
            Tell(IDS_UPDATE_NO_TEMP_FILE, MB_ICONINFORMATION);
            return 0;
        }
        ::close(fd);
        item.m_strTempFile = file;
        if (!DownloadOneFile(MakeUrl(item.m_strData), item.m_strTempFile, done, totalBytes, GetProgress(),
                             item.m_nSize)) {
            return 0;
        }
        done += item.m_nSize;
    }
    return 1;
}

int CDlgUpdate::InflateAndInstallFiles()
{
    SetProgress(0, 0);
    long long total = 0;
    for (const CUpdateObject& item : m_arrUpdate) {
        total += item.m_nSize;
    }
    long long before = 0;
    for (const CUpdateObject& item : m_arrUpdate) {
        CString status;
        status.Format(IDS_UPDATE_INSTALLING, "");
        DisplayMessage(status);
        ElementInstallResult result = ElementInstallResult::kTargetNotOpened;
        if (CreateUserDataFolder(kChartProgramName)) {
            result = InstallElementFile(
                item.m_strTempFile, MakeTargetFileName(item.m_strFile), m_nMaxFileBytes,
                [&](long long consumed) {
                    SetProgress(before + consumed, total);
                    DispatchWindowsMessage();
                    return m_bCancel == 0;
                },
                ReleaseTime(DateDigits(item.m_strDate)));
        }
        if (result != ElementInstallResult::kInstalled) {
            switch (result) {
            case ElementInstallResult::kNotGzip:
                Tell(IDS_UPDATE_NOT_GZIP, MB_ICONEXCLAMATION);
                break;
            case ElementInstallResult::kTargetNotOpened:
                Tell(IDS_UPDATE_TARGET_NOT_OPENED, MB_ICONEXCLAMATION);
                break;
            case ElementInstallResult::kBadData:
                Tell(IDS_UPDATE_INFLATE_FAILED, MB_ICONEXCLAMATION);
                break;
            case ElementInstallResult::kCancelled:
                Tell(IDS_UPDATE_CANCELLED, MB_ICONINFORMATION);
                break;
            default:
                Tell(IDS_UPDATE_TARGET_WRITE_FAILED, MB_ICONEXCLAMATION);
                break;
            }
            SetProgress(0, 0);
            return 0;
        }
        CRegistry::Write(Key(), item.m_strFile, DateDigits(item.m_strDate).c_str());
        ShowLastUpdate();
        before += item.m_nSize;
    }
    return 1;
}

void CDlgUpdate::DeleteTemporaryFiles()
{
    for (CUpdateObject& item : m_arrUpdate) {
        if (!item.m_strTempFile.IsEmpty()) {
            ::unlink(item.m_strTempFile);
            item.m_strTempFile.Empty();
        }
    }
    if (!m_strTempFolder.IsEmpty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_strTempFolder.str(), ec);
        m_strTempFolder.Empty();
    }
}
