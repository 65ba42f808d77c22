#include "CWinApp.h"

#include "CCmdUI.h"
#include "CCommandLineInfo.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CMDIChildWnd.h"
#include "CMDIFrameWnd.h"
#include "CQtEventHooks.h"
#include "CRegistry.h"
#include "CView.h"
#include "CWnd.h"
#include "FrameDefs.h"
#include "Kernel.h"
#include "Messages.h"
#include "QtMessageBox.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QEvent>
#include <QTimer>

#include <cstring>

#include <strings.h>

namespace {

CWinApp*& TheApp()
{
    static CWinApp* app = nullptr;
    return app;
}

}  // namespace

// Runs the application's idle processing after the events that the user
// causes have been handled, and now and then while nothing happens, so the
// bars follow the program's state.
class CWinApp::IdleDriver : public QObject {
public:
    explicit IdleDriver(CWinApp* app) : app_(app)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { RunIdle(); });
        backstop_.setInterval(500);
        QObject::connect(&backstop_, &QTimer::timeout, this, [this] { Schedule(); });
        backstop_.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~IdleDriver() override
    {
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
    }
    void Schedule()
    {
        if (!timer_.isActive()) {
            count_ = 0;
            timer_.start();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::WindowActivate:
        case QEvent::Show:
        case QEvent::FocusIn:
            Schedule();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void RunIdle()
    {
        if (app_->OnIdle(count_)) {
            ++count_;
            timer_.start();
        } else {
            count_ = 0;
        }
    }

    CWinApp* app_;
    QTimer timer_;
    QTimer backstop_;
    LONG count_ = 0;
};

namespace {

// The texts of Qt's own dialogs that its Japanese catalogue leaves in
// English, asked before that catalogue (a text not here goes on to it).
class QtJapaneseGaps : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        struct Entry {
            const char* context;
            const char* source;
            const char* japanese;
        };
        // The file dialog's type column for a folder and a drive.
        static const Entry kEntries[] = {
            {"QAbstractFileIconProvider", "Folder", "フォルダー"},
            {"QAbstractFileIconProvider", "File Folder", "フォルダー"},
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
        };
        for (const Entry& e : kEntries) {
            if (context && source && std::strcmp(context, e.context) == 0 && std::strcmp(source, e.source) == 0) {
                return QString::fromUtf8(e.japanese);
            }
        }
        return QString();
    }
};

}  // namespace

CWinApp::CWinApp(LPCTSTR appName) : m_strAppName(appName ? appName : AfxGetAppName())
{
    if (appName) {
        SetAppName(appName);
    }
    TheApp() = this;
    if (QCoreApplication::instance()) {
        m_qtTranslator = std::make_unique<QTranslator>();
        if (m_qtTranslator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(m_qtTranslator.get());
            m_qtGaps = std::make_unique<QtJapaneseGaps>();
            QCoreApplication::installTranslator(m_qtGaps.get());
        } else {
            m_qtTranslator.reset();
        }
    }
    OnCommandId(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](UINT id) { OnOpenRecentFile(id); });
    OnUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](CCmdUI* ui) {
        if (m_pRecentFileList) {
            m_pRecentFileList->UpdateMenu(ui);
        } else {
            ui->Enable(FALSE);
        }
    });
    OnCommandId(ID_APP_EXIT, [] {
        if (CWnd* main = AfxGetMainWnd()) {
            main->SendMessage(WM_CLOSE);
        }
    });
}

CWinApp::~CWinApp()
{
    m_idle.reset();
    // Documents go before the windows that show them would; templates take
    // their open documents with them.
    m_templates.clear();
    if (m_messageBoxInstalled) {
        SetMessageBoxHandler(std::move(m_previousMessageBox));
    }
    m_hooks.reset();
    if (m_qtGaps && QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(m_qtGaps.get());
    }
    if (m_qtTranslator && QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(m_qtTranslator.get());
    }
    if (TheApp() == this) {
        TheApp() = nullptr;
    }
}

BOOL CWinApp::InitApplication()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return FALSE;
    }
    if (!m_hooks) {
        m_hooks = std::make_unique<CQtEventHooks>();
    }
    if (!m_messageBoxInstalled) {
        m_previousMessageBox = SetMessageBoxHandler(ShowQtMessageBox);
        m_messageBoxInstalled = true;
    }
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    if (!QCoreApplication::instance()) {
        return ExitInstance();
    }
    if (!m_idle) {
        m_idle = std::make_unique<IdleDriver>(this);
    }
    m_idle->Schedule();
    const int code = QCoreApplication::exec();
    const int exitCode = ExitInstance();
    return exitCode != 0 ? exitCode : code;
}

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList) {
        m_pRecentFileList->WriteList();
    }
    return 0;
}

void CWinApp::ScheduleIdle()
{
    if (m_idle) {
        m_idle->Schedule();
    }
}

BOOL CWinApp::OnIdle(LONG count)
{
    if (count == 0) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(GetMainWnd())) {
            frame->OnIdleUpdateCmdUI();
        }
    }
    return FALSE;
}

void CWinApp::SetMainWnd(CWnd* wnd)
{
    SetMainWindow(wnd ? wnd->GetSafeHwnd() : nullptr);
}

CWnd* CWinApp::GetMainWnd() const
{
    return CWnd::FromHandle(GetMainWindow());
}

// ---------------------------------------------------------------------------
// Documents

void CWinApp::AddDocTemplate(CDocTemplate* documentTemplate)
{
    if (documentTemplate) {
        m_templates.emplace_back(documentTemplate);
    }
}

CDocTemplate* CWinApp::GetDocTemplate(int index) const
{
    return (index >= 0 && index < GetDocTemplateCount()) ? m_templates[static_cast<std::size_t>(index)].get()
                                                         : nullptr;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR path)
{
    if (m_templates.empty() || !path || !*path) {
        return nullptr;
    }
    for (const auto& t : m_templates) {
        if (CDocument* open = t->FindDocument(path)) {
            const std::vector<CView*> views = open->GetViewObjects();
            if (!views.empty()) {
                if (auto* child = dynamic_cast<CMDIChildWnd*>(views.front()->GetParentFrame())) {
                    child->MDIActivate();
                } else if (CFrameWnd* frame = views.front()->GetParentFrame()) {
                    frame->ActivateFrame();
                }
            }
            return open;
        }
    }
    return m_templates.front()->OpenDocumentFile(path);
}

void CWinApp::OnFileNew()
{
    if (!m_templates.empty()) {
        m_templates.front()->OpenDocumentFile(nullptr);
    }
}

BOOL CWinApp::OnOpenRecentFile(UINT id)
{
    if (!m_pRecentFileList || id < ID_FILE_MRU_FILE1) {
        return FALSE;
    }
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].IsEmpty()) {
        return FALSE;
    }
    const CString path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path)) {
        m_pRecentFileList->Remove(index);
        return FALSE;
    }
    return TRUE;
}

BOOL CWinApp::SaveAllModified()
{
    for (const auto& t : m_templates) {
        if (!t->SaveAllModified()) {
            return FALSE;
        }
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession)
{
    for (const auto& t : m_templates) {
        t->CloseAllDocuments(endSession);
    }
}

// ---------------------------------------------------------------------------
// Settings

void CWinApp::SetRegistryKey(LPCTSTR key)
{
    if (key && *key) {
        CRegistry::SetProgramKey(key);
    }
}

void CWinApp::LoadStdProfileSettings(UINT maxMRU)
{
    if (maxMRU > 0) {
        m_pRecentFileList = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, "Recent File List", "File%d",
                                                              static_cast<int>(maxMRU));
        m_pRecentFileList->ReadList();
    }
}

void CWinApp::AddToRecentFileList(LPCTSTR path)
{
    if (m_pRecentFileList && path && *path) {
        m_pRecentFileList->Add(path);
    }
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const
{
    CString value;
    CRegistry::Read(section, entry, defaultValue ? defaultValue : "", value);
    return value;
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const
{
    int value = defaultValue;
    CRegistry::Read(section, entry, defaultValue, &value);
    return static_cast<UINT>(value);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    return CRegistry::Write(section, entry, value ? value : "");
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    return CRegistry::Write(section, entry, value);
}

// ---------------------------------------------------------------------------
// Command line

void CWinApp::SetCommandLine(int argc, char** argv)
{
    m_args.clear();
    for (int i = 1; i < argc; ++i) {
        m_args.emplace_back(argv[i] ? argv[i] : "");
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        const CString& arg = m_args[i];
        const bool flag = arg.GetLength() > 1 && arg[0] == '-';
        info.ParseParam(flag ? arg.GetString() + 1 : arg.GetString(), flag ? TRUE : FALSE,
                        i + 1 == m_args.size() ? TRUE : FALSE);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return TRUE;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr ? TRUE : FALSE;
    default:
        return TRUE;
    }
}

// ---------------------------------------------------------------------------

CWinApp* AfxGetApp()
{
    return TheApp();
}

CWnd* AfxGetMainWnd()
{
    return CWnd::FromHandle(GetMainWindow());
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        return 1;
    }
    app->SetCommandLine(argc, argv);
    if (!app->InitApplication() || !app->InitInstance()) {
        app->ExitInstance();
        return 1;
    }
    return app->Run();
}
