// The application object of vrkapp. It starts the program (splash window
// unless the first argument is "/Q", the settings key, the recent-file list
// of projects and images, the image document template, the main window, the
// files of the command line), owns the recent-file list, and carries the
// commands that open, create and close a search project, open images, open
// the home page and show the version dialog.
#pragma once

#include "COmbImageIO.h"
#include "CQtTextRasteriser.h"
#include "CReadParam.h"
#include "CWinApp.h"
#include "SaveImageDialogs.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

class CDocument;
class CMainFrame;

class CVrkappApp : public CWinApp {
public:
    CVrkappApp();
    ~CVrkappApp() override;

    BOOL InitInstance() override;
    BOOL OnIdle(LONG count) override;
    CDocument* OpenDocumentFile(LPCTSTR path) override;
    void AddToRecentFileList(LPCTSTR path) override;
    void LoadStdProfileSettings(UINT maxMRU = 10) override;
    BOOL OnOpenRecentFile(UINT id) override;

    // 1 when no project is open or the user agreed to close it (it is then
    // closed); 0 when the user declined.
    int QueryCloseSearch();
    // 1 (with a message) when the path is the open project's file; 0
    // otherwise and for an empty path.
    int IsSearchOpen(const char* path);
    // An open image document of that path (any case), or null; the number
    // of open image documents.
    CDocument* FindDocument(const char* path) const;
    int CountDocuments() const;
    // Opens a project as the menu does: on success the caption, the log
    // file and the recent-file list follow. FALSE when it did not open.
    BOOL OpenSearchFile(const char* path);

    // F1: the README beside the program, opened by the desktop's launcher
    // (m_openUrl), else shown in a window of the program.
    void OnHelp();
    // The README (Markdown) in a window of the program: a read-only text
    // view, one for the run, brought forward again on each call. Null when
    // the file cannot be read.
    QWidget* ShowReadmeWindow(const QString& path);
    // The README that F1 shows: beside the program, or one or two folders
    // above it (a build tree); empty when there is none.
    static QString FindReadme();
    // Hands a URL to the desktop (QDesktopServices::openUrl); false when
    // no launcher took it. Tests replace it.
    std::function<bool(const QUrl&)> m_openUrl;

    // The files of the command line, in order: images as documents, at most
    // one project. FALSE ends the start: a second project ("Duplicate open
    // of .qpx file") or a file that could not be opened.
    BOOL ProcessCommandLine();
    // Whether the splash window shows for these arguments: not when the
    // first one is "/Q" (any case).
    static BOOL ShowsSplash(const std::vector<CString>& args);
    // A "/x" argument is a switch only when it is one word without further
    // "/" (on Linux "/home/..." is a path) and names no file; "-x" always is.
    static BOOL IsSwitch(const CString& argument);

    CMainFrame* GetMainFrame() const;
    // The one document template: image documents in image windows.
    void AddImageTemplate();
    // Classified from a path just before the framework opens it as an
    // image document; the image document reads its file type from here.
    CReadParam m_ReadParam;
    int m_nNumPreviewPages = 0;

private:
    // Installed for the application's lifetime by its constructor: the save
    // choices are asked through the image library's dialogs (FITS depth,
    // reduction of values, SBIG compression), and text drawn into images is
    // rendered by Qt. The previous ones come back at destruction.
    CSaveImageDialogs m_saveDialogs;
    ISaveImageChoices* m_pPreviousSaveChoices = nullptr;
    CQtTextRasteriser m_textRasteriser;
    CTextRasteriser* m_pPreviousTextRasteriser = nullptr;
    // The file dialogs that remember no folder start at the search root of
    // the settings.
    COmbImageIO::StartFolderSource m_previousStartFolder;
    QWidget* m_pReadmeWindow = nullptr;

    void OnSearchNew();
    void OnSearchOpen();
    void OnSearchClose();
    void OnOpenImages();
    void OnHomePage();
    void OnAppAbout();
};

CVrkappApp* GetVrkappApp();
