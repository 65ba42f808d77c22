// The main window of vrkapp: an MDI frame with the toolbars, the log bar and
// the status bar. It holds the search settings and the one open search
// project for the whole run, opens and closes projects with their checks,
// starts the star-chart program, takes dropped files, keeps the program's
// window and display settings, and is the window to which every library of
// the search side reports (the numbered messages of MainMessages.h and the
// progress display in the status bar).
#pragma once

#include "CDialog.h"
#include "CDocument.h"
#include "CLevelBar.h"
#include "CLogBar.h"
#include "CProjectBar.h"
#include "CMDIFrameWnd.h"
#include "CStatusBar.h"
#include "CToolBar.h"
#include "CVmManager.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "FolderHold.h"

#include <QPixmap>

#include <functional>
#include <memory>
#include <string>

class CDlgProgress;
class CDlgWizard;
class CDlgWizardDoProcess;
class CDlgWizardSkyLevel;

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // --- Search project ----------------------------------------------------
    // 1 when the project was opened. Refused (0) with a message: a missing
    // or read-only file, a file not in <root>/Search/<ID>/, a file that is
    // not a project file, an ID that differs from the file name (the user
    // may go on with OK). A refusal leaves no project open.
    int OpenSearchProject(const char* path);
    // 0 when no project was open; else closes it and returns 1.
    int CloseSearchProject();
    // Holds the open project's folder for as long as the project is open
    // (FolderHold.h), telling the user once when another program has it
    // open (this program then shows it only and saves nothing of it) or
    // when its file system cannot lock it. 1 when this program writes it.
    int HoldSearchProject();
    // Whether the open project is this program's to write.
    int IsSearchProjectWritable() const;
    // Before a command that changes the open project (a step, the wizard):
    // true when the project is shown only, after telling the user once that
    // nothing of it can be changed; the command then does nothing.
    bool RefusesProjectChange();
    // Opens the open project's log file, unless the project is shown only
    // (the log is the holding program's).
    int OpenSearchLog();
    // 1 when the project file's [Astrometry] Astrometry reads "yes" (any
    // case).
    static int IsAstrometryDone(const char* projectPath);
    // Starts the star-chart program with the project path as its one
    // argument; 1 when it started, else the user is told and the result is
    // 0.
    int StartStarChart(const char* projectPath);
    // The star-chart program: the configured path, else vrkmap/vrkmap in
    // the folder above the folder of the running program.
    static CString StarChartProgram(const CString& configured, const CString& modulePath);
    // The application title, and " - " with the project file's name while a
    // project is open.
    void UpdateCaption();
    // The open project's file name as the program shows it (a tab or a line
    // break in it written out, own_folder::ShownName): the caption and the
    // questions about the open project name it so.
    std::string ShownProjectFileName() const;
    // "New%d.fts" with the next number that no open image has as its title.
    CString MakeNewImageTitle();
    // Bytes of every image (and undo image) of the open image documents.
    unsigned long GetImageMemory() const;

    CZelInfo& GetZelInfo() { return m_ZelInfo; }
    CZelFile& GetZelFile() { return m_ZelFile; }
    CLogBar& GetLogBar() { return m_wndLogBar; }
    CProjectBar& GetProjectBar() { return m_wndProjectBar; }
    CStatusBar& GetStatusBar() { return m_wndStatusBar; }
    CToolBar& GetFileBar() { return m_wndFileBar; }
    CLevelBar& GetLevelBar() { return m_wndLevelBar; }
    // Sets the text of a status pane (the views show pixel information in
    // pane 1).
    void SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    // The status bar as no image shows it: the idle text and an empty pixel
    // pane (a status-bar progress run keeps its text).
    void ShowIdleStatus();

    // While a step runs (a progress dialog pumps messages, or a modeless
    // step has locked the window), the frame and the step image do not
    // close.
    BOOL IsStepRunning() const { return (m_nPumping > 0 || m_bUiLocked || m_bWizardRunning) ? TRUE : FALSE; }
    BOOL IsPumping() const { return m_nPumping > 0 ? TRUE : FALSE; }
    BOOL IsClosing() const { return m_bClosing ? TRUE : FALSE; }

    // The modeless step dialogs (1 position adjust, 2 sky level, 4 blink),
    // which UM_END_STEP_DIALOGS destroys; not owned.
    void SetStepDialog(int bit, CDialog* dialog);
    CDialog* GetStepDialog(int bit) const;
    // The image document of a running position-adjust or sky-level step.
    void SetStepDocument(CDocument* document) { m_pStepDoc = document; }
    CDocument* GetStepDocument() const { return m_pStepDoc; }
    int m_nViewTool = 0;
    int m_nSavedViewTool = 0;

    // Progress drawn in the status bar (for tests and the pane): the last
    // percent and the picture of pane 1.
    int GetLastPercent() const { return m_nLastPercent; }
    int GetProgressDrawCount() const { return m_nProgressDraws; }
    const QPixmap& GetProgressPixmap() const { return m_progressPixmap; }
    // The block colour of the progress bar.
    static constexpr COLORREF kProgressColor = 0x00FF0000;

    // Settings kept by the frame.
    int m_nStartCount = 0;
    int m_bAutoLevelOnOpen = 1;
    int m_bAutoWindowSize = 0;
    int m_bAutoWindowSizeEdit = 0;
    int m_nUndoDefault = 2;
    COLORREF m_BackgroundColor = 0x000000;
    COLORREF m_PositionColor = 0x00FF80;
    COLORREF m_MarginColor = 0x808080;
    int m_nNewImageCount = 1;
    // The image-memory settings, edited by the environment dialog; they
    // apply from the next start.
    VMSTATUS m_VmStatus;
    int m_nSaveAnswer = 0;

    // --- Search wizard (MainFrameWizard.cpp) ---------------------------------
    // Runs the wizard once on the open project: the pages on a work copy of
    // its parameters, then the chosen steps on the project itself.
    void OnSearchWizard();
    // The last step of the unbroken run of done steps from matching, -1..6.
    int LastCompletedStep() const;
    // The sky-level page while it waits for the user, so the view can ask
    // it to measure a new selection; null otherwise.
    CDlgWizardSkyLevel* GetActiveSkyPage() const { return m_pActiveSkyPage; }
    BOOL IsWizardRunning() const { return m_bWizardRunning ? TRUE : FALSE; }

    // --- Search menu (MainFrameSearchMenu.cpp) ------------------------------
    // Image n of the open project as a new image document in maximised
    // windows (the automatic window size is off for it); null when the
    // project has no such image or it cannot be read (the reader has said
    // why).
    CDocument* OpenProjectImage(int n);
    // The modeless position-adjust and sky-level dialogs (the frame owns
    // them; each has a window only while its step is shown).
    CDialog* GetPositionAdjustDialog() const { return m_pDlgPositionAdjust.get(); }
    CDialog* GetSkyAdjustDialog() const { return m_pDlgSkyAdjust.get(); }

    void OnDropFiles(const std::vector<CString>& files) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    void OnChildActivated(CMDIChildWnd* child) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    BOOL CreateToolBar(CToolBar& bar, UINT id, UINT resourceId, UINT titleId, DWORD dockSides);
    void ReadSettings();
    void WriteSettings();
    void ToggleBar(CControlBar& bar);
    // Pictures for the buttons of a toolbar.
    static void SetButtonIcons(CToolBar& bar);

    LRESULT OnMainProgress(WPARAM code, LPARAM lParam);
    void OnMainAddLog(const char* tag, const char* text);
    void OnShowResultFile(const char* path);
    void OnOpenImage(const char* path);
    void OnCloseStepDialog();
    void OnEndStepDialogs(WPARAM bits);
    void OnLockMainUi(BOOL lock);
    void OnSetSkyRect(const RECT* rect);
    void OnSetReferencePoint(const POINT* point);
    BOOL IsOpenDocument(CDocument* document) const;

    // The project bar and its tree (MainFrameProject.cpp): the bar, its
    // commands (show, refresh with F5, the environment settings) and the
    // tree's root, marked folder and refresh.
    BOOL CreateProjectBar();
    void RegisterProjectCommands();
    void OnEnvironment();
    // The wizard's pages and its processing chain (MainFrameWizard.cpp).
    int RunWizardPages();
    int RunIntroPage();
    int RunSelProcPage(int lastCompleted);
    int RunMatchingPage();
    int RunPositionAdjustPage();
    int RunSkyLevelPage();
    int RunMaskPatternPage();
    int RunFirstSearchPage();
    int RunSecondSearchPage();
    int RunAstrometryPage();
    int RunReadyToStartPage();
    int RunStepPage(int step);
    int RunSearchSteps(CDlgWizardDoProcess* page, CString& reason);
    // Marks a step of the chain done and saves the project: 1 when saved;
    // otherwise the save told the user, the values are back as they were,
    // reason takes the step's failure and 0 is returned.
    int SaveStepDone(const std::function<void()>& markDone, CString& reason, UINT failed);
    int DoMatchingStep(CDlgWizardDoProcess* page, CString& reason);
    int DoPositionAdjustStep(CDlgWizardDoProcess* page, CString& reason);
    int DoSkyAdjustStep(CDlgWizardDoProcess* page, CString& reason);
    int DoMaskPatternStep(CDlgWizardDoProcess* page, CString& reason);
    int DoFirstSearchStep(CDlgWizardDoProcess* page, CString& reason);
    int DoSecondSearchStep(CDlgWizardDoProcess* page, CString& reason);
    int DoAstrometryStep(CDlgWizardDoProcess* page, CString& reason);
    void WizardLog(const char* tag, const char* text);

    // The search menu's commands and their enable rules.
    void RegisterSearchMenu();
    void OnSearchDarkFlat();
    void OnSearchMatching();
    void OnSearchPositionAdjust();
    void OnSearchSkyAdjust();
    void OnSearchMaskPattern();
    void OnSearchFirst();
    void OnSearchSecond();
    void OnSearchAstrometry();
    void OnSearchOrbit();
    void OnSearchSetting();

    void ProjectTreeSetRoot(const CString& root);
    int ProjectTreeSelectPath(const char* path, int mark);
    int ProjectTreeRefresh(const char* path);
    // Tells the user how the open project is held, when it is not held as
    // usual.
    void TellProjectHold();

    // Progress in the status bar.
    void ProgressFill();
    void ProgressDrawBlocks(int percent);
    void ProgressShow();

    CZelInfo m_ZelInfo;
    CZelFile m_ZelFile;
    std::unique_ptr<CFolderHold> m_ProjectHold;
    CProjectBar m_wndProjectBar;
    CLogBar m_wndLogBar;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndFileBar;
    CToolBar m_wndWindowBar;
    CLevelBar m_wndLevelBar;
    CToolBar m_wndSearchBar;
    CDialog* m_pStepDialogs[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<CDialog> m_pDlgPositionAdjust;
    std::unique_ptr<CDialog> m_pDlgSkyAdjust;
    CDocument* m_pStepDoc = nullptr;
    CDlgProgress* m_pProgressDlg = nullptr;
    bool m_bProgressRun = false;
    int m_nLastPercent = 0;
    int m_nProgressDraws = 0;
    QPixmap m_progressPixmap;
    int m_nPumping = 0;
    bool m_bUiLocked = false;
    bool m_bClosing = false;
    int m_bShowProject = 1;
    int m_bShowLog = 1;
    // The search wizard's state during one run.
    CZelFile* m_pWizardFile = nullptr;
    int m_nWizardFirst = 0;
    int m_nWizardLast = 6;
    CDlgWizard* m_pWizardPage = nullptr;
    CDlgWizardSkyLevel* m_pActiveSkyPage = nullptr;
    double m_dThresholdHint = -1.0;
    int m_nWizardObsNew = 1;
    bool m_bWizardRunning = false;
};

// The application's main window as the main frame, or null.
CMainFrame* GetMainFrame();
