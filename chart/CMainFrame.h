// The main frame of the star-chart program: the display toolbar, the
// information bar, the status bar with its progress bar, the two temporary
// files of the open project (filtered minor planets, ADF objects), the
// frame's mirror of the engine's display state (read at idle and after an
// engine operation ends), the display commands and the commands of the
// frame (reload, copy, arrow keys, element-data update).
#pragma once

#include "CChartSplitter.h"
#include "CChartToolBar.h"
#include "CFrameWnd.h"
#include "CInfoBar.h"
#include "CKeyMessageFilter.h"
#include "CWaitCursor.h"
#include "CProgressStatusBar.h"
#include "StarCatalogueFiles.h"

#include <functional>
#include <memory>
#include <string>

class CQuorv;
class CQuorvView;
class CTarrowDoc;

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Opens a project into the active document (its OnOpenDocument); 1.
    int OpenProjectFile(const char* path);
    CQuorvView* GetActiveChartView();
    CTarrowDoc* GetChartDocument();
    // The chart view's control becomes the control of the frame's queries
    // and of the information bar.
    void SetActiveControls(CQuorv* control);
    CQuorv* GetActiveControl() const { return m_pActiveControl; }
    void InvalidateInfoBar();

    void PollViewState();
    void PollChartState();
    // 1 when there is a control and its reply to the query is "TRUE" (any case).
    int QueryFlag(const char* query);
    void SendEngineDefaults(CQuorv* control);
    void SetStarCatalogues(CQuorv* first, CQuorv* second) { m_starCatalogue.SetStarCatalogues(first, second); }
    // Asks before the view's direction changes while the centre follows an
    // object; 0 when the user keeps the tracking.
    int ReleaseCenterTrack();

    // A value under "Software\Quenwick\" + sectionPath (for example
    // "VarkolinChart\1.0\Setting"); 1 when a non-empty value was read, else
    // out = default.
    static int ReadRegistryString(const char* sectionPath, const char* name, const char* defaultValue,
                                  std::string& out);
    // A value of the search program's settings ("Setting", "PersonalCode").
    static int ReadSearchProgramSetting(const char* section, const char* name, std::string& out);

    // The two temporary files of the frame: filtered minor planets (.ELD)
    // and the ADF object file (.ADF), in a private folder of the run.
    const std::string& ElementTempName() const { return m_elementTempName; }
    const std::string& ObjectTempName() const { return m_objectTempName; }

    CProgressStatusBar& GetStatusBar() { return m_wndStatusBar; }
    CInfoBar& GetInfoBar() { return m_wndInfoBar; }
    CChartSplitter& GetSplitter() { return m_wndSplitter; }

    // The state the idle poll keeps.
    CString m_strCoordinate;
    CString m_strProjection;
    int m_bZooming = 0;
    int m_bFlipHorizontal = 0;
    int m_bFlipVertical = 0;
    double m_dViewAngle = 0.0;
    double m_dViewAngleMax = 0.0;
    int m_bTrace = 0;
    int m_bAnimationStop = 0;
    int m_bEquatorialGrid = 0;
    int m_bEquatorial2000Grid = 0;  // the grid the J2000 command switches
    int m_bDeepSkyMark = 0;
    int m_bDeepSkyNumber = 0;
    int m_bAngleOfField = 0;
    int m_bPlanetName = 0;
    int m_bFieldOfView = 0;
    int m_bMinorPlanetName = 0;
    int m_bCometName = 0;
    int m_bObjectName = 0;
    int m_bStatusRecord = 0;
    int m_bStatusEmpty = 0;
    int m_bHorizonStraight = 0;
    // After an engine operation.
    double m_dTimeZone = 0.0;
    int m_stepYear = 0, m_stepMonth = 0, m_stepDay = 0, m_stepHour = 0, m_stepMinute = 0;
    double m_stepSecond = 0.0;
    int m_animationMode = 0;
    int m_constellation[88] = {};
    int m_deepSkyClass[10] = {};
    // The straight-horizon option and the wait cursor of long operations.
    bool m_bStraightHorizon = false;
    bool m_bWaitCursor = false;
    int m_nLoading = 0;
    // Set by the document while it reads a project: the hour-glass shows
    // over the whole program until it is cleared.
    void SetLoading(int loading);
    // Ctrl+Space opens the command dialog only with "/D" first on the
    // command line.
    bool m_bCommandInput = false;

    // Commands the tests reach directly.
    void OnZoomIn();
    void OnZoomOut();
    void OnRadecGrid();
    void OnDeepSky(bool numbers);
    void OnUpdate();  // element-data update, after the dialog said IDOK
    void OnDropFiles(const std::vector<CString>& files) override;
    // The statements "name.Visible = ..." that switch a layer.
    void ToggleVisible(const char* name, bool show);
    void SetViewFlip(bool horizontal, bool vertical);

    // The element-data update dialog; tests replace it.
    std::function<int()> m_runUpdateDialog;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
    void OnClose() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RegisterCommands();
    // The keys beside the menus' own: Ctrl with the numeric pad's plus and
    // minus (zoom), Ctrl+Insert (copy).
    BOOL OnAcceleratorKey(MSG* msg);
    CString Ask(const char* query);
    bool ProjectOpen();
    void OnElementUpdate();
    void OnCommandInput();

    CObjectToolBar m_wndToolBar;
    CInfoBar m_wndInfoBar;
    CProgressStatusBar m_wndStatusBar;
    CChartSplitter m_wndSplitter;
    CQuorv* m_pActiveControl = nullptr;
    int m_nRunCount = 0;
    std::string m_tempFolder;
    std::string m_elementTempName;
    std::string m_objectTempName;
    CStarCatalogue m_starCatalogue;
    std::unique_ptr<CWaitCursor> m_loadingCursor;
    CKeyMessageFilter m_accelerators;
};

CMainFrame* GetChartMainFrame();
