/*
 * Starts the program and turns menu commands, command-line arguments and recent-file entries into
 * an open project or image documents. CRecentSearchList::IsProjectPath sorts the paths: a project
 * passes QueryCloseSearch and then OpenSearchFile into the main frame, which holds one at a time,
 * while an image becomes a document of the single template. The constructor installs program-wide
 * hooks for save choices, text drawing and the dialogs' start folder, and the destructor puts the
 * earlier ones back. InitInstance has to add the template and set the main window before it
 * handles the arguments.
 */
#include "CVrkappApp.h"

#include "CCmdUI.h"
#include "CCommandLineInfo.h"
#include "CChildFrame.h"
#include "CDlgSplash.h"
#include "CDlgZelNew.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CImgDrawText.h"
#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "CMainFrame.h"
#include "CMDIChildWnd.h"
#include "CMultiDocTemplate.h"
#include "COmbImageIO.h"
#include "CPymDoc.h"
#include "CRecentSearchList.h"
#include "CRegistry.h"
#include "CVmManager.h"
#include "CView.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "OutsideFile.h"
#include "RegisteredMessages.h"
#include "Resource.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kGeneral = "General";

// True only for a regular file, with symbolic links followed; a folder, a null or an empty path
// gives false. IsSwitch uses it to tell a file in the root folder from a switch.
bool FileExists(const char* path)
{
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Hands a URL to the desktop's program for it; false when none took it.
// Qt writes a line on stderr when the desktop has no such program; the
// callers tell the user themselves (or show the README in a window), so
// that line is kept back. On Qt's offscreen platform nobody would see the
// page: nothing is started.
bool OpenOnTheDesktop(const QUrl& url)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return false;
    }
    // Qt takes a plain function pointer as handler, so the lambda can capture nothing; the earlier
    // handler sits in a static where the lambda can reach it.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && (text.startsWith(QLatin1String("Unable to detect a launcher")) ||
                                     text.startsWith(QLatin1String("Unable to detect a web browser")))) {
            return;
        }
        previous(type, context, text);
    });
    const bool opened = QDesktopServices::openUrl(url);
    // The handler is program-wide, so the filter is limited to the one openUrl call; left
    // installed, it would also swallow these warnings for other callers.
    qInstallMessageHandler(previous);
    return opened;
}

// Kilobytes with a comma every three digits: 1536000 bytes -> "1,500KB".
CString Kilobytes(unsigned long long bytes)
{
    // The division drops the remainder, so 1023 bytes show as "0KB".
    const std::string digits = std::to_string(bytes / 1024);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three. In "1500"
        // that is at i = 1, with three left; the test on i keeps "150" from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return CString(grouped + "KB");
}

// The version dialog with the memory figures.
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(unsigned long imageMemory) : CDialog(IDD_ABOUTBOX, nullptr), imageMemory_(imageMemory) {}

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CString updater;
        CRegistry::Read(kGeneral, "Updater", "", updater);
        // The updater line is written only when the setting has text; otherwise the control is
        // left untouched.
        if (!updater.IsEmpty()) {
            CString note;
            note.Format(IDS_UPDATER_NOTE, updater.GetString());
            SetDlgItemText(IDC_ABOUT_UPDATER, note);
        }
        // sysconf counts memory in pages. Both factors are widened before the multiplication so
        // that the product fits: 2,000,000 pages of 4096 bytes are 8,192,000,000 bytes, too many
        // for 32 bits.
        const unsigned long long page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
        SetDlgItemText(IDC_MEM_PHYSICAL, Kilobytes(page * static_cast<unsigned long long>(::sysconf(_SC_PHYS_PAGES))));
        SetDlgItemText(IDC_MEM_FREE, Kilobytes(page * static_cast<unsigned long long>(::sysconf(_SC_AVPHYS_PAGES))));
        SetDlgItemText(IDC_MEM_IMAGES, Kilobytes(imageMemory_));
        SetDlgItemText(IDC_MEM_SWAP, Kilobytes(CVmManager::GetCurrentSwapSize()));
        return TRUE;
    }

private:
    // In bytes, as Kilobytes expects; taken once when the dialog is made, so the figure stands
    // still while it is open.
    unsigned long imageMemory_;
};

// The nearest thing to the shell's file-type registration: a desktop entry
// of the program and a file type for project files in the user's data
// folder, written when they are missing.
void RegisterProjectFileType()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        return;
    }
    const QString program = QCoreApplication::applicationFilePath();
    const QString desktop = data + QStringLiteral("/applications/vrkapp.desktop");
    const QString mime = data + QStringLiteral("/mime/packages/vrkapp.xml");
    // An entry that is already there is left as it is, whatever it contains, unlike the file type
    // below, which is compared by content.
    if (!QFile::exists(desktop) && QDir().mkpath(data + QStringLiteral("/applications"))) {
        QFile f(desktop);
        if (f.open(QIODevice::WriteOnly | QIODevice::Text)) {
            // QString::arg replaces only numbered markers, so %1 becomes the program's path while
            // %f stays in the text; there it is the desktop entry's own marker for the file to
            // open.
            f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Varkolin Pro\nExec=\"%1\" %f\n"
                                   "MimeType=application/x-varkolin-project;\nTerminal=false\nCategories=Science;Astronomy;\n")
                        .arg(program)
                        .toUtf8());
        }
    }
    // The file type's name in the file dialogs, in Japanese where the
    // locale is; a file written by an older version is brought up to date.
    const QByteArray type = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                            "  <mime-type type=\"application/x-varkolin-project\">\n"
                            "    <comment>vrkapp Document</comment>\n"
                            "    <comment xml:lang=\"ja\">探索IDファイル</comment>\n"
                            "    <glob pattern=\"*.qpx\"/>\n"
                            "  </mime-type>\n"
                            "</mime-info>\n";
    QFile existing(mime);
    // A missing or unreadable file counts as outdated too, so the first start and an update take
    // the same route.
    const bool current = existing.open(QIODevice::ReadOnly) && existing.readAll() == type;
    existing.close();
    if (!current && QDir().mkpath(data + QStringLiteral("/mime/packages"))) {
        // QSaveFile writes to a temporary file and puts it in place at commit, so a write that
        // fails halfway leaves the earlier file whole.
        QSaveFile f(mime);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(type);
            f.commit();
        }
    }
}

}  // namespace

// Null when there is no application object or it is of another class, so callers have to test the
// result.
CVrkappApp* GetVrkappApp()
{
    return dynamic_cast<CVrkappApp*>(AfxGetApp());
}

CVrkappApp::CVrkappApp() : CWinApp("vrkapp")
{
    m_openUrl = OpenOnTheDesktop;
    m_pPreviousSaveChoices = SetSaveImageChoices(&m_saveDialogs);
    m_pPreviousTextRasteriser = CImgDrawText::GetTextRasteriser();
    CImgDrawText::SetTextRasteriser(&m_textRasteriser);
    // The folder is looked up when a dialog asks, not here: the main frame is created later, in
    // InitInstance, and its project folder can change during the run. Without a frame the answer
    // is an empty string.
    m_previousStartFolder = COmbImageIO::SetStartFolderSource([this] {
        CMainFrame* frame = GetMainFrame();
        return frame ? frame->GetZelInfo().m_ProjectDir : CString();
    });
    OnCommandId(ID_SEARCH_NEW, [this] { OnSearchNew(); });
    OnCommandId(ID_SEARCH_OPEN, [this] { OnSearchOpen(); });
    OnCommandId(ID_SEARCH_CLOSE, [this] { OnSearchClose(); });
    // An empty open file name means that no project is open; QueryCloseSearch uses the same test.
    OnUpdateId(ID_SEARCH_CLOSE, [this](CCmdUI* ui) {
        CMainFrame* frame = GetMainFrame();
        ui->Enable(frame && !frame->GetZelFile().GetOpenFileName().IsEmpty());
    });
    OnCommandId(ID_FILE_OPEN, [this] { OnOpenImages(); });
    OnUpdateId(ID_FILE_OPEN, [this](CCmdUI* ui) { ui->Enable(GetDocTemplateCount() > 0); });
    OnUpdateId(ID_FILE_NEW, [this](CCmdUI* ui) { ui->Enable(GetDocTemplateCount() > 0); });
    OnCommandId(ID_HOME_PAGE, [this] { OnHomePage(); });
    OnCommandId(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommandId(ID_HELP, [this] { OnHelp(); });
}

CVrkappApp::~CVrkappApp()
{
    delete m_pReadmeWindow;  // a window without parent, kept for the run
    // Each hook is put back only while this object's own is still installed, so one that was set
    // later by other code is not overwritten.
    if (GetSaveImageChoices() == &m_saveDialogs) {
        SetSaveImageChoices(m_pPreviousSaveChoices);
    }
    if (CImgDrawText::GetTextRasteriser() == &m_textRasteriser) {
        CImgDrawText::SetTextRasteriser(m_pPreviousTextRasteriser);
    }
    // A std::function cannot be compared with another, so this one goes back without a test. It
    // must go back, because the installed lambda holds this object's address.
    COmbImageIO::SetStartFolderSource(std::move(m_previousStartFolder));
}

// Null until InitInstance has called SetMainWnd, which is why the methods here test the frame
// before using it.
CMainFrame* CVrkappApp::GetMainFrame() const
{
    return dynamic_cast<CMainFrame*>(GetMainWnd());
}

// Only the first place counts: "/q" followed by a file hides the splash, a file followed by "/Q"
// does not.
BOOL CVrkappApp::ShowsSplash(const std::vector<CString>& args)
{
    return (!args.empty() && strcasecmp(args.front(), "/Q") == 0) ? FALSE : TRUE;
}

BOOL CVrkappApp::IsSwitch(const CString& argument)
{
    const std::string& a = argument.str();
    if (a.size() < 2) {
        return FALSE;
    }
    if (a[0] == '-') {
        return TRUE;
    }
    // "/Q" is a switch unless a regular file of that name lies in the root folder; "/home/a.qpx"
    // is a path because of its second slash, and "/a.qpx" is one as soon as the file exists.
    return (a[0] == '/' && a.find('/', 1) == std::string::npos && !FileExists(a.c_str())) ? TRUE : FALSE;
}

BOOL CVrkappApp::InitInstance()
{
    std::unique_ptr<CDlgSplash> splash;
    if (ShowsSplash(GetArguments())) {
        splash = std::make_unique<CDlgSplash>();
        if (splash->Create()) {
            // The splash stays for a second at least.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 1000) {
                // Events are handled during the wait so that the splash gets painted, and the
                // short sleep keeps the loop from taking a whole processor.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                ::usleep(20000);
            }
        }
    }
    // The key comes first because LoadStdProfileSettings already reads settings.
    SetRegistryKey("Quenwick\\VarkolinPro\\1.0");
    LoadStdProfileSettings(10);
    AddImageTemplate();

    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        return FALSE;  // the frame has gone
    }
    // OpenSearchFile finds the frame through GetMainWnd, so a project on the command line could
    // not open before this call.
    SetMainWnd(frame);
    frame->DragAcceptFiles(TRUE);
    RegisterProjectFileType();

    if (!ProcessCommandLine()) {
        return FALSE;
    }

    CRegistry::Placement placement;
    const bool placed = CRegistry::ReadPlacement(kGeneral, "FramePosition", &placement) != 0;
    if (placed) {
        CRegistry::Read(kGeneral, "FramePosition", frame);
    }
    // Only a stored maximised state is repeated; with any other state, a minimised one included,
    // or with none stored, the frame is shown with SW_SHOW.
    frame->ShowWindow(placed && placement.showCmd == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOW);
    frame->UpdateWindow();
    // The bars take their sizes once the window has its own.
    frame->PostMessage(BarResizedMessage(), 0, 0);
    // The splash stays up until the frame has been shown. On the early returns above, the
    // unique_ptr destroys it.
    splash.reset();
    return TRUE;
}

BOOL CVrkappApp::ProcessCommandLine()
{
    const std::vector<CString>& args = GetArguments();
    bool projectOpened = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool flag = IsSwitch(args[i]) != FALSE;
        // The switch character is cut off, so "-x" goes on as "x" and the parser learns from the
        // flag that it was a switch.
        const CString path = flag ? CString(args[i].GetString() + 1) : args[i];
        // Set anew for each argument and before ProcessShellCommand, so that an image is not read
        // with the type of the argument before it.
        m_ReadParam.SetFileTypeDefaulted(path.GetString());
        const bool project = CRecentSearchList::IsProjectPath(path) != FALSE;
        // Only the kind of path is compared, so naming the same project twice ends the start as
        // well.
        if (project && projectOpened) {
            AfxMessageBox("Duplicate open of .qpx file", MB_OK);
            return FALSE;
        }
        CCommandLineInfo info;
        info.ParseParam(path, flag ? TRUE : FALSE, i + 1 == args.size() ? TRUE : FALSE);
        // In MFC's parser FileNew is the command that stands when no file was named. Left alone,
        // each plain switch would make an empty document.
        if (info.m_nShellCommand == CCommandLineInfo::FileNew) {
            info.m_nShellCommand = CCommandLineInfo::FileNothing;
        }
        // A project skips ProcessShellCommand, which is the route for documents. Here a refusal to
        // close the open project ends the start just as a failed open does.
        if (info.m_nShellCommand == CCommandLineInfo::FileOpen && project) {
            if (!QueryCloseSearch() || !OpenSearchFile(path)) {
                return FALSE;
            }
            projectOpened = true;
            continue;
        }
        if (!ProcessShellCommand(info)) {
            return FALSE;
        }
    }
    return TRUE;
}

// The maximum is ignored, so the 10 that InitInstance passes has no effect here.
void CVrkappApp::LoadStdProfileSettings(UINT)
{
    m_pRecentFileList = std::make_unique<CRecentSearchList>(ID_FILE_MRU_FILE1, "Recent File List", "File%d");
    m_pRecentFileList->ReadList();
    CRegistry::Read("Settings", "PreviewPages", 0, &m_nNumPreviewPages);
}

void CVrkappApp::AddToRecentFileList(LPCTSTR path)
{
    // An image path with "CLIPBOARD:" in it stays out of the list. The others are stored through
    // FullPath, the form that IsSearchOpen compares.
    if (!path || std::strstr(path, "CLIPBOARD:")) {
        return;
    }
    CWinApp::AddToRecentFileList(CRecentFileList::FullPath(path));
}

void CVrkappApp::AddImageTemplate()
{
    // The test makes repeated calls harmless and keeps the count at one or zero; FindDocument,
    // CountDocuments and OnIdle look at template 0 alone.
    if (GetDocTemplateCount() == 0) {
        AddDocTemplate(new CMultiDocTemplate(
            IDR_VRKAPPTYPE, [] { return new CLantrimDoc; }, [] { return new CChildFrame; },
            [] { return new CLantrimView; }));
    }
}

// Null is not a sure sign of failure: a project that opened well also returns null, since it has
// no document to give back.
CDocument* CVrkappApp::OpenDocumentFile(LPCTSTR path)
{
    if (!path || !*path) {
        return nullptr;
    }
    if (CRecentSearchList::IsProjectPath(path)) {
        // A project opens in the main window, not as a document.
        if (QueryCloseSearch()) {
            OpenSearchFile(path);
        }
        return nullptr;
    }
    return CWinApp::OpenDocumentFile(path);
}

// Does not ask about a project that is already open; callers run QueryCloseSearch first. The
// recent-file list changes only after a successful open.
BOOL CVrkappApp::OpenSearchFile(const char* path)
{
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->OpenSearchProject(path)) {
        return FALSE;
    }
    frame->UpdateCaption();
    frame->OpenSearchLog();
    AddToRecentFileList(path);
    return TRUE;
}

int CVrkappApp::QueryCloseSearch()
{
    CMainFrame* frame = GetMainFrame();
    // Without a frame there is nothing to close, so the answer is 1 here too. A caller that needs
    // the frame afterwards must test it itself, as OnSearchNew does.
    if (!frame || frame->GetZelFile().GetOpenFileName().IsEmpty()) {
        return 1;
    }
    if (frame->IsStepRunning()) {
        return 0;  // the project stays while a step works on it
    }
    CString text;
    text.Format(IDS_QUERY_CLOSE_SEARCH, frame->ShownProjectFileName().c_str());
    if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return 0;
    }
    frame->CloseSearchProject();
    frame->UpdateCaption();
    frame->GetLogBar().CloseLogFile(1);
    return 1;
}

int CVrkappApp::IsSearchOpen(const char* path)
{
    CMainFrame* frame = GetMainFrame();
    if (!frame || !path || !*path) {
        return 0;
    }
    const CString open = frame->GetZelFile().GetOpenFileName();
    // Both names pass through FullPath and are compared without regard to case, so that two
    // spellings of one path can match.
    if (open.IsEmpty() || strcasecmp(CRecentFileList::FullPath(path), CRecentFileList::FullPath(open)) != 0) {
        return 0;
    }
    CString text;
    text.Format(IDS_SEARCH_IS_OPEN, frame->ShownProjectFileName().c_str());
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return 1;
}

CDocument* CVrkappApp::FindDocument(const char* path) const
{
    return GetDocTemplateCount() > 0 ? GetDocTemplate(0)->FindDocument(path) : nullptr;
}

int CVrkappApp::CountDocuments() const
{
    return GetDocTemplateCount() > 0 ? GetDocTemplate(0)->GetDocumentCount() : 0;
}

BOOL CVrkappApp::OnOpenRecentFile(UINT id)
{
    if (!m_pRecentFileList || id < ID_FILE_MRU_FILE1) {
        return FALSE;
    }
    // Menu ids run in step with the list: ID_FILE_MRU_FILE1 + 2 is slot 2, the third entry.
    const int slot = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (slot >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[slot].IsEmpty()) {
        return FALSE;
    }
    // A copy, not a reference: OpenSearchFile adds the path to the list again, which may move the
    // entries while the path is still in use.
    CString path = (*m_pRecentFileList)[slot];
    const bool project = CRecentSearchList::IsProjectPath(path) != FALSE;
    // IsSearchOpen is asked first, so that choosing the project already open brings its message
    // and not the question whether to close it.
    if (project && (IsSearchOpen(path) || !QueryCloseSearch())) {
        return FALSE;
    }
    CReadParam param;
    CPymDoc::GetFileNameAndPrm(path, &param);
    // Opened and closed again just to learn whether the file can be read; an entry that fails is
    // reported and taken off the list.
    std::FILE* probe = outside_file::OpenStream(path);
    if (!probe) {
        CWnd* main = GetMainWnd();
        FileioMsgBox(main ? main->GetSafeHwnd() : nullptr, 1, AfxGetAppName(), path, MB_ICONEXCLAMATION);
        m_pRecentFileList->Remove(slot);
        return FALSE;
    }
    std::fclose(probe);
    if (project) {
        return OpenSearchFile(path);
    }
    if (CDocument* open = FindDocument(path)) {
        // The break ends the loop after the first view, so one window comes forward however many
        // the document has.
        for (CView* view : open->GetViewObjects()) {
            if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) {
                child->MDIActivate();
            }
            break;
        }
        return TRUE;
    }
    return GetDocTemplateCount() > 0 && CPymDoc::MakeNewDocument(path, &param, nullptr, nullptr) ? TRUE : FALSE;
}

void CVrkappApp::OnSearchNew()
{
    CMainFrame* frame = GetMainFrame();
    if (!frame || !QueryCloseSearch()) {
        return;
    }
    CZelInfo& info = frame->GetZelInfo();
    CDlgZelNew dialog(frame);
    dialog.m_strRoot = info.m_ProjectDir;
    const int result = dialog.DoModal();
    // Taken over before the result is tested, so the root folder left in the dialog is kept even
    // after Cancel.
    info.m_ProjectDir = dialog.m_strRoot;
    if (result != IDOK) {
        return;
    }
    // A project that cannot be written is not opened (the user is told).
    CZelFile& project = frame->GetZelFile();
    if (!project.New(dialog.m_strPath, dialog.m_strID, dialog.m_strNote)) {
        project.Close();
        return;
    }
    frame->HoldSearchProject();
    frame->UpdateCaption();
    AddToRecentFileList(dialog.m_strPath);
    frame->OpenSearchLog();
    frame->SendMessage(UM_PROJECT_CHANGED, 0, 0);
    // The message carries a pointer into dialog.m_strPath, which lives only until this method
    // ends. SendMessage returns after the handler has run; a posted message could arrive when the
    // string is gone.
    frame->SendMessage(UM_SELECT_PROJECT_PATH, reinterpret_cast<WPARAM>(dialog.m_strPath.GetString()), 1);
    CString text;
    text.Format(IDS_SEARCH_CREATED, dialog.m_strID.GetString(), dialog.m_strPath.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

void CVrkappApp::OnSearchOpen()
{
    // The open project stays open until another one has been chosen:
    // Cancel in the file dialog changes nothing.
    char path[260] = {};
    if (!COmbImageIO::GetOpenZelFileName(path, sizeof path)) {
        return;
    }
    // Both checks run before anything closes: choosing the open project again, or answering No,
    // leaves it open.
    if (IsSearchOpen(path) || !QueryCloseSearch()) {
        return;
    }
    OpenSearchFile(path);
}

void CVrkappApp::OnSearchClose()
{
    QueryCloseSearch();
}

void CVrkappApp::OnOpenImages()
{
    std::vector<char> buffer(5200, '\0');
    if (!COmbImageIO::GetOpenImageFileName(buffer.data(), static_cast<int>(buffer.size()), 0, nullptr, 0, nullptr)) {
        return;
    }
    const std::string folder(buffer.data());
    // The buffer holds the folder and then the names, each ended by a zero, with an empty name
    // last. For "/data", "a.fts", "b.fts" the names start at 6 and 12, and the zero at 18 ends the
    // loop; the size test stops it at the buffer's end.
    std::size_t pos = folder.size() + 1;
    while (pos < buffer.size() && buffer[pos] != '\0') {
        const std::string name(buffer.data() + pos);
        pos += name.size() + 1;
        std::string path = folder;
        // The separator is added only where it is missing, so the root folder "/" and "a.fts" give
        // "/a.fts" and not "//a.fts".
        if (!path.empty() && path.back() != '/' && path.back() != '\\') {
            path += '/';
        }
        path += name;
        if (CDocument* open = FindDocument(path.c_str())) {
            for (CView* view : open->GetViewObjects()) {
                if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) {
                    child->MDIActivate();
                }
                break;
            }
            // An image that is already open is only brought forward, and the remaining names are
            // still handled.
            continue;
        }
        CReadParam param;
        param.SetFileTypeDefaulted(path.c_str());
        CPymDoc::MakeNewDocument(CString(path), &param, nullptr, nullptr);
    }
}

void CVrkappApp::OnHomePage()
{
    CString url;
    CRegistry::Read(kGeneral, "URL", "-", url);
    url.Trim();
    // A missing setting reads as "-", so it is treated like a blank one, and the message names the
    // settings store where the address belongs.
    if (url.IsEmpty() || url == "-") {
        CString text;
        text.Format(IDS_NO_HOME_PAGE, CRegistry::GetStorePath().GetString());
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Calling an empty std::function throws, so it is tested first. fromUserInput also takes an
    // address typed without its scheme.
    if (!m_openUrl || !m_openUrl(QUrl::fromUserInput(QString::fromUtf8(url.GetString())))) {
        CString text;
        text.Format(IDS_HOME_PAGE_FAILED, url.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CVrkappApp::OnAppAbout()
{
    CMainFrame* frame = GetMainFrame();
    CAboutDlg dialog(frame ? frame->GetImageMemory() : 0);
    dialog.DoModal();
}

QString CVrkappApp::FindReadme()
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The nearest README wins. cleanPath removes the dots, so "/opt/app/build/../README.md" comes
    // back as "/opt/app/README.md".
    for (const QString& candidate : {dir + QStringLiteral("/README.md"), dir + QStringLiteral("/../README.md"),
                                     dir + QStringLiteral("/../../README.md")}) {
        if (QFile::exists(candidate)) {
            return QDir::cleanPath(candidate);
        }
    }
    return QString();
}

void CVrkappApp::OnHelp()
{
    // The help of this build is the README; a desktop without a launcher
    // for it gets it in a window of the program.
    const QString readme = FindReadme();
    if (readme.isEmpty()) {
        CString text;
        text.Format(IDS_NO_README, QCoreApplication::applicationDirPath().toUtf8().constData());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // OpenOnTheDesktop returns false on the offscreen platform, so there the README goes straight
    // to the program's own window.
    if (!m_openUrl || !m_openUrl(QUrl::fromLocalFile(readme))) {
        ShowReadmeWindow(readme);
    }
}

QWidget* CVrkappApp::ShowReadmeWindow(const QString& path)
{
    QFile file(path);
    // QTextBrowser is a widget and cannot be created without a QApplication, so under a plainer
    // application object the method gives up.
    if (!file.open(QIODevice::ReadOnly) || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return nullptr;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // Built and placed once; later calls renew only title and text, so a window the user has moved
    // or resized stays that way.
    if (!m_pReadmeWindow) {
        auto* browser = new QTextBrowser;
        // Closing the window must only hide it, because m_pReadmeWindow is used again by the next
        // call and deleted by the destructor.
        browser->setAttribute(Qt::WA_DeleteOnClose, false);
        browser->setOpenExternalLinks(true);
        // On the main window's screen: at most 720 x 600 and, with a title
        // bar, nine tenths of the screen's free area; centred over the main
        // window and kept inside that area (a window's position is that of
        // its frame).
        CWnd* main = AfxGetMainWnd();
        QWidget* mainWidget = main ? main->GetWidget() : nullptr;
        QScreen* screen = mainWidget ? mainWidget->screen() : QGuiApplication::primaryScreen();
        const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 720, 600);
        constexpr int kTitleBar = 30;
        // A free area of 1920 x 1040 gives the full 720 x 600; one of 640 x 480 gives 576 x 402,
        // which is 432 less the title bar.
        const QSize size(std::min(720, free.width() * 9 / 10), std::min(600, free.height() * 9 / 10 - kTitleBar));
        browser->resize(size);
        QRect place(QPoint(0, 0), size);
        place.moveCenter(mainWidget && mainWidget->isVisible() ? mainWidget->frameGeometry().center() : free.center());
        // QRect::right() is the last column inside, hence the + 1: with columns 0 to 1919 and a
        // width of 720, left may run from 0 to 1200. The max keeps the upper limit from falling
        // below the lower one, which std::clamp does not allow.
        place.moveLeft(std::clamp(place.left(), free.left(), std::max(free.left(), free.right() + 1 - size.width())));
        place.moveTop(std::clamp(place.top(), free.top(),
                                 std::max(free.top(), free.bottom() + 1 - size.height() - kTitleBar)));
        browser->move(place.topLeft());
        m_pReadmeWindow = browser;
    }
    auto* browser = static_cast<QTextBrowser*>(m_pReadmeWindow);
    browser->setWindowTitle(QStringLiteral("%1 - %2").arg(QString::fromUtf8(AfxGetAppName()), QFileInfo(path).fileName()));
    // Set before the text, so that relative pictures and links are looked up in the README's own
    // folder.
    browser->setSearchPaths({QFileInfo(path).absolutePath()});
    browser->setMarkdown(text);
    browser->show();
    browser->raise();
    browser->activateWindow();
    return browser;
}

BOOL CVrkappApp::OnIdle(LONG count)
{
    // Image views refresh in bands while the program is idle. Each view posts
    // its own next band, so the idle result stays the framework's: a refresh
    // that stays pending (a zoomed view showing part of the image) must not
    // keep the idle loop spinning.
    if (GetDocTemplateCount() > 0) {
        for (CDocument* doc : GetDocTemplate(0)->GetDocuments()) {
            auto* image = dynamic_cast<CLantrimDoc*>(doc);
            // Documents of another class and images with nothing left to refresh get no message.
            if (!image || !image->IsRefreshPending()) {
                continue;
            }
            for (int i = 0; i < image->GetViewCount(); ++i) {
                ::PostMessage(image->GetView(i), UM_VIEW_IDLE_STEP, 0, 0);
            }
        }
    }
    return CWinApp::OnIdle(count);
}
