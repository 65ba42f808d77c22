#include "ChartText.h"
#include "CTarrowDoc.h"

#include "CCmdUI.h"
#include "CChartPane.h"
#include "CDlgEphem.h"
#include "CDlgProgress.h"
#include "CElementDialogs.h"
#include "CLocale.h"
#include "CMainFrame.h"
#include "CQuorvView.h"
#include "CWinApp.h"
#include "ChartFiles.h"
#include "ChartResource.h"
#include "DcmResource.h"
#include "FileioMsgBox.h"
#include "FrameDefs.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "OmbFile.h"
#include "OutsideFile.h"
#include "OwnFolder.h"
#include "StringTable.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace {

using charttext::IsRegularFile;

std::string LoadText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s.str();
}

// The filter's progress in the progress dialog; the main window is
// disabled meanwhile.
class CFilterProgress : public CElementFilterObserver {
public:
    CFilterProgress()
    {
        m_main = AfxGetMainWnd();
        m_handle = m_main ? m_main->GetSafeHwnd() : nullptr;
        if (m_main) {
            m_main->EnableWindow(FALSE);
        }
        m_dialog.Create(0, nullptr, IDD_PROGRESS);
        m_dialog.SetMessage(LoadText(IDS_FILTER_MESSAGE).c_str());
    }
    ~CFilterProgress() override
    {
        if (m_handle && CWnd::FromHandle(m_handle)) {
            m_main->EnableWindow(TRUE);
        }
        m_dialog.DestroyWindow();
    }
    bool Progress(int percent) override
    {
        m_dialog.SetProgressPos(0, percent);
        return m_dialog.IsCanceled() != 0;
    }
    void Pump() override
    {
        if (++m_count % 64 == 0) {
            m_dialog.MessagingProcess();
        }
    }

private:
    CWnd* m_main = nullptr;
    HWND m_handle = nullptr;
    CDlgProgress m_dialog;
    long long m_count = 0;
};

}  // namespace

CTarrowDoc::CTarrowDoc()
{
    CMainFrame::ReadSearchProgramSetting("Setting", "PersonalCode", m_strPersonalCode);
    // The observing site of the search settings, which the chart engine
    // takes for its observer too: the identified objects' orbits were
    // fitted to lines measured there.
    std::string latitude, longitude, height;
    CMainFrame::ReadSearchProgramSetting("Setting", "Latitude", latitude);
    CMainFrame::ReadSearchProgramSetting("Setting", "Longitude", longitude);
    CMainFrame::ReadSearchProgramSetting("Setting", "Height", height);
    m_site = ChartObserverSite(latitude, longitude, height);
    m_editRecords = [](std::vector<std::string>& records, const std::string& file) {
        return CElementEditDlg::Run(records, file);
    };
    m_chooseObject = [](const std::string& title, const std::string& file) {
        return CElementSearchDlg::Run(title, file);
    };
    RegisterCommands();
}

CTarrowDoc::~CTarrowDoc()
{
    if (m_pEphemeris) {
        m_pEphemeris->DestroyWindow();
    }
}

void CTarrowDoc::RegisterCommands()
{
    const auto canComet = [this] { return m_bOpened && !m_strCometFile.empty(); };
    const auto canMinor = [this] { return m_bOpened && !m_strFilteredFile.empty(); };
    const struct {
        UINT id;
        const char* kind;
        int what;
        bool comet;
    } commands[] = {
        {ID_COMET_ADD, "Comet", 0, true},        {ID_COMET_EDIT, "Comet", 1, true},
        {ID_COMET_DELETE, "Comet", 2, true},     {ID_MINORPLANET_ADD, "MinorPlanet", 0, false},
        {ID_MINORPLANET_EDIT, "MinorPlanet", 1, false}, {ID_MINORPLANET_DELETE, "MinorPlanet", 2, false},
    };
    for (const auto& c : commands) {
        const char* kind = c.kind;
        const int what = c.what;
        OnCommandId(c.id, [this, kind, what] { ElementCommand(kind, what); });
        if (c.comet) {
            OnUpdateId(c.id, [canComet](CCmdUI* ui) { ui->Enable(canComet()); });
        } else {
            OnUpdateId(c.id, [canMinor](CCmdUI* ui) { ui->Enable(canMinor()); });
        }
    }
    OnCommandId(ID_EPHEMERIS, [this] { OnEphemeris(); });
    OnUpdateId(ID_EPHEMERIS, [this](CCmdUI* ui) {
        ui->Enable(m_bOpened && !m_objects.empty());
        ui->SetCheck(m_pEphemeris && m_pEphemeris->GetSafeHwnd() ? 1 : 0);
    });
}

void CTarrowDoc::OnEphemeris()
{
    if (!m_pEphemeris) {
        m_pEphemeris = std::make_unique<CDlgEphem>();
    }
    if (m_pEphemeris->GetSafeHwnd()) {
        m_pEphemeris->DestroyWindow();
        return;
    }
    m_pEphemeris->m_pMovingObjects = &m_objects;
    m_pEphemeris->m_dJd = EphemerisStartJd(m_values.obsStartJd, m_values.obsEndJd);
    m_pEphemeris->m_site = m_site;
    // The window's object file lives in the run's private folder, beside
    // the document's own (the program's folder is not writable).
    CMainFrame* frame = GetChartMainFrame();
    m_pEphemeris->m_strAdfFile.clear();
    m_pEphemeris->SetChartControl(nullptr);
    if (frame) {
        if (!frame->ObjectTempName().empty()) {
            m_pEphemeris->m_strAdfFile = FolderOf(frame->ObjectTempName()) + "qcx-$eph$.adf";
        }
        CQuorvView* view = frame->GetActiveChartView();
        if (view && view->GetCurrentPane()) {
            m_pEphemeris->SetChartControl(view->GetCurrentPane()->GetControl());
        }
    }
    m_pEphemeris->CreateWindow();
}

BOOL CTarrowDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument()) {
        return FALSE;
    }
    CString title;
    title.LoadString(IDS_CHART_TITLE);
    SetTitle(title);
    return TRUE;
}

BOOL CTarrowDoc::OnOpenDocument(LPCTSTR path)
{
    if (!path || !IsRegularFile(path)) {
        return FALSE;
    }
    if (std::FILE* f = outside_file::OpenStream(path)) {
        std::fclose(f);
    } else {
        return FALSE;
    }
    const std::string p = path;
    if (p.size() < 4 || strcasecmp(p.c_str() + p.size() - 4, ".qpx") != 0) {
        return FALSE;
    }
    CMainFrame* frame = GetChartMainFrame();
    if (frame) {
        frame->SetLoading(1);
    }
    const int wasOpened = m_bOpened;
    m_bOpened = 0;
    if (!ReadProject(path)) {
        m_bOpened = wasOpened;
        if (frame) {
            frame->SetLoading(0);
        }
        return FALSE;
    }
    LoadElementFiles();
    m_bOpened = 1;
    // A view that has had its first update (the program started without a
    // project, or one was open) is set up again here; a view not yet
    // updated sets itself up.
    for (CView* v : GetViewObjects()) {
        auto* view = dynamic_cast<CQuorvView*>(v);
        if (view && (wasOpened || view->GetCurrentPane())) {
            view->ApplyDefaultSettings();
            view->SetUpChart();
        }
    }
    if (CWinApp* app = AfxGetApp()) {
        app->AddToRecentFileList(path);
    }
    SetPathName(path, FALSE);
    if (frame) {
        frame->SetLoading(0);
        frame->InvalidateInfoBar();
    }
    return TRUE;
}

void CTarrowDoc::SetPathName(LPCTSTR path, BOOL addToMRU)
{
    CDocument::SetPathName(path, addToMRU);
    if (CWnd* main = AfxGetMainWnd()) {
        CString title;
        title.LoadString(AFX_IDS_APP_TITLE);
        main->SetWindowText(title);
    }
}

void CTarrowDoc::OnCloseDocument()
{
    if (m_pEphemeris) {
        m_pEphemeris->DestroyWindow();
    }
    m_objects.clear();
    CDocument::OnCloseDocument();
}

int CTarrowDoc::ReadProject(const char* path)
{
    CMainFrame* frame = GetChartMainFrame();
    if (frame) {
        frame->InvalidateInfoBar();
    }
    ChartProjectValues values;
    if (const unsigned message = ReadChartProjectValues(path, values)) {
        // Which file lacks the value: the one given, dropped or chosen from
        // the recent list may not be the one the user thinks of.
        AfxMessageBox((LoadText(message) + "\n" + own_folder::ShownName(path)).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // A project whose ID is not its file's name is told, as the main
    // program tells it; on OK its own folder's results are shown.
    if (!ProjectIdMatchesFileName(path, values.id)) {
        CString text;
        text.Format(IDS_PROJECT_ID_MISMATCH, own_folder::ShownName(path).c_str());
        if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
            return 0;
        }
    }
    std::string limit;
    if (CMainFrame::ReadRegistryString("VarkolinChart\\1.0\\Setting", "MPLimitingMag", "", limit)) {
        m_dLimitingMag = clocale_io::AtoF(limit.c_str());
    } else {
        m_dLimitingMag = 22.0;
    }
    const std::string dir = FolderOf(path);
    const std::string identify = SearchResultPath(dir, "identify.txt");
    const std::string obs = SearchResultPath(dir, "obs.txt");
    const std::string objectFile = frame ? frame->ObjectTempName() : std::string();

    const auto commit = [&](const std::string& text, int orbitMode, UINT note) {
        // Written whole beside the old file and renamed into place.
        const std::string data = ToCrLf(text);
        if (objectFile.empty() || !OmbWriteFileAtomically(objectFile, data.data(), data.size())) {
            return false;
        }
        m_values = values;
        m_bOrbitMode = orbitMode;
        m_strObjectFile = objectFile;
        if (frame) {
            frame->GetInfoBar().SetNote(LoadText(note).c_str());
        }
        return true;
    };

    if (values.orbit && IsRegularFile(identify)) {
        std::string text;
        std::vector<CMovingObject> objects;
        for (const std::string& name : ReadIdentifyNames(identify)) {
            CMovingObject object;
            std::string block;
            // A name is one folder under Object: one that would lead out of
            // it ("..", a separator) names no object (no path).
            const std::string orbit = ObjectOrbitPath(dir, name);
            if (!orbit.empty() && ReadOrbitFile(orbit, object.orbit) &&
                OrbitTrackBlock(object.orbit, name, m_strPersonalCode, &m_site, values.obsStartJd, values.obsEndJd,
                                block)) {
                text += block;
                object.name = name;
                objects.push_back(object);
            }
        }
        if (!objects.empty() && commit(text, 1, IDS_ORBIT_NOTE)) {
            // A project replaces the objects of the one before.
            m_objects = std::move(objects);
            return 1;
        }
        AfxMessageBox(IDS_ORBIT_NO_OBJECT, MB_OK | MB_ICONINFORMATION);
    }
    if (values.astrometry && IsRegularFile(obs)) {
        std::string content;
        std::string text;
        if (outside_file::Read(obs.c_str(), outside_file::kNoLimit, content) &&
            ObservedObjectsText(content, values.id, values.obsStartJd, values.obsEndJd, text) > 0 &&
            commit(text, 0, IDS_ASTROMETRY_NOTE)) {
            m_objects.clear();
            return 1;
        }
        AfxMessageBox(IDS_OBS_NO_OBJECT, MB_OK | MB_ICONINFORMATION);
    }
    AfxMessageBox(IDS_NO_OBSERVATIONS, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int CTarrowDoc::FilterMinorPlanets(const std::string& destination, int* cancelled)
{
    std::vector<std::string> rejected;
    int result = 0;
    {
        CFilterProgress progress;
        result = FilterKnownMinorPlanets(&progress, m_strMinorPlanetFile, destination, m_values.obsStartJd,
                                         m_values.obsEndJd, m_dLimitingMag,
                                         FilterCentre{m_values.centerRA, m_values.centerDecl}, m_values.filterRadius,
                                         cancelled, &rejected);
    }
    if (!rejected.empty()) {
        std::string names;
        for (size_t i = 0; i < rejected.size() && i < 10; ++i) {
            names += "\n" + rejected[i];
        }
        if (rejected.size() > 10) {
            names += clocale_io::Format("\n... (%zu)", rejected.size());
        }
        CString text;
        text.Format(IDS_MP_RECORDS_REFUSED, names.c_str());
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
    return result;
}

void CTarrowDoc::LoadElementFiles()
{
    const std::string comet = FindChartFile(kCometElementFile).str();
    m_strCometFile = IsRegularFile(comet) ? comet : std::string();
    m_strMinorPlanetFile = FindChartFile(kMinorPlanetElementFile).str();
    CMainFrame* frame = GetChartMainFrame();
    const std::string destination = frame ? frame->ElementTempName() : std::string();
    int cancelled = 0;
    if (!destination.empty() && FilterMinorPlanets(destination, &cancelled)) {
        m_strFilteredFile = destination;
        return;
    }
    m_strFilteredFile.clear();
    if (cancelled) {
        AfxMessageBox(IDS_MP_CANCELLED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A first start has no element files yet: the message names the
    // command that fetches them.
    CString text;
    text.LoadString(IDS_MP_FILE_UNREADABLE);
    if (!IsRegularFile(m_strMinorPlanetFile)) {
        CString hint;
        hint.LoadString(IDS_MP_FILE_GET_BY_UPDATE);
        text += "\r\n";
        text += hint;
    }
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CTarrowDoc::RefreshElementFileNames(const std::string& minorPlanets, const std::string& comets)
{
    m_strMinorPlanetFile = minorPlanets;
    m_strCometFile = IsRegularFile(comets) ? comets : std::string();
}

std::string CTarrowDoc::ElementFileForKind(const char* kind) const
{
    if (kind && strcasecmp(kind, "comet") == 0) {
        return m_strCometFile;
    }
    if (kind && strcasecmp(kind, "minorplanet") == 0) {
        return m_strMinorPlanetFile;
    }
    return std::string();
}

namespace {

// An element file that could not be written (for example one beside an
// installed program) is said, not passed over; one refused because a link
// stands at its folder's name is named.
void TellElementFileNotWritten(const std::string& file)
{
    if (ElementFolderIsLink(file)) {
        FileioMsgBox(GetMainWindow(), FIO_CREATE_ERROR, AfxGetAppName(), file.c_str(), MB_OK | MB_ICONEXCLAMATION);
    } else {
        AfxMessageBox(IDS_ELEMENT_FIX_FAILED, MB_OK | MB_ICONINFORMATION);
    }
}

int ReportedElementWrite(int written, const std::string& file)
{
    if (!written) {
        TellElementFileNotWritten(file);
    }
    return written;
}

}  // namespace

int CTarrowDoc::AddElementRecord(const char* kind)
{
    const std::string file = ElementFileForKind(kind);
    if (file.empty()) {
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::vector<std::string> records{NewElementRecord(static_cast<char>(kind[0]), utc.tm_year + 1900)};
    if (!m_editRecords || m_editRecords(records, file) != IDOK || records.empty()) {
        return 0;
    }
    MarkEditedRecords(records);
    return ReportedElementWrite(WriteElementRecords(file, -1, 0, records), file);
}

int CTarrowDoc::EditElementRecord(const char* kind, long long offset)
{
    const std::string file = ElementFileForKind(kind);
    const std::vector<std::string> before = ReadObjectRecords(file, offset);
    if (before.empty()) {
        return 0;
    }
    std::vector<std::string> records = before;
    if (!m_editRecords || m_editRecords(records, file) != IDOK || records.empty()) {
        return 0;
    }
    if (records == before) {
        return 0;  // nothing changed: nothing written, the mark stays as it was
    }
    MarkEditedRecords(records);
    return ReportedElementWrite(WriteElementRecords(file, offset, static_cast<int>(before.size()), records), file);
}

int CTarrowDoc::DeleteElementRecord(const char* kind, long long offset)
{
    const std::string file = ElementFileForKind(kind);
    // The object goes with its continuation records, so they never become
    // element sets of the object before it.
    const int count = static_cast<int>(ReadObjectRecords(file, offset).size());
    if (count == 0 || !ShiftElementRecords(file, offset, -count)) {
        TellElementFileNotWritten(file);
        return 0;
    }
    return 1;
}

void CTarrowDoc::ElementCommand(const char* kind, int what)
{
    const bool comet = strcasecmp(kind, "Comet") == 0;
    if (what == 0) {
        AddElementRecord(kind);
        return;
    }
    const UINT title = what == 1 ? (comet ? IDS_COMET_EDIT_TITLE : IDS_MP_EDIT_TITLE)
                                 : (comet ? IDS_COMET_DELETE_TITLE : IDS_MP_DELETE_TITLE);
    const std::string file = ElementFileForKind(kind);
    const long long offset = m_chooseObject ? m_chooseObject(LoadText(title), file) : -1;
    if (offset < 0) {
        return;
    }
    if (what == 1) {
        EditElementRecord(kind, offset);
    } else if (!DeleteElementRecord(kind, offset)) {
        AfxMessageBox(IDS_ELEMENT_DELETE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    }
}
