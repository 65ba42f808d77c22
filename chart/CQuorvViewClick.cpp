// The chart view's answer to a click on the chart: the first picked object
// it can describe is shown in the object-information dialog.
#include "CLocale.h"
#include "CMainFrame.h"
#include "CObjectInfoDlg.h"
#include "CQuorvView.h"
#include "CTarrowDoc.h"
#include "ChartProject.h"
#include "ChartResource.h"
#include "ElementFiles.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "ObjectInfoText.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>

void CQuorvView::ShowInfo(const std::string& text, const CString& caption)
{
    if (m_showInfo) {
        m_showInfo(text, caption.str());
        return;
    }
    CObjectInfoDlg dialog(nullptr);
    dialog.m_strText = text.c_str();
    dialog.m_strCaption = caption;
    dialog.DoModal();
}

void CQuorvView::OnChartClick(int controlId, const char*)
{
    HandleChartClick(controlId);
    Send("Clickdata.Mark.Visible = FALSE; Show Ombrelar");
}

bool CQuorvView::HandleChartClick(int controlId)
{
    if (controlId != static_cast<int>(IDC_MAIN_PANE)) {
        return false;
    }
    if (QueryTrue("? ClickData.Cyclic")) {
        return ShowClickedObjectInfo(Send("? Clickdata.Object").str());
    }
    const int n = clocale_io::AtoI(Send("? Clickdata.Count").GetString());
    for (int i = 1; i <= n; ++i) {
        const std::string query = clocale_io::Format("? Clickdata.#%d.Object", i);
        if (ShowClickedObjectInfo(Send(query.c_str()).str())) {
            return true;
        }
    }
    return false;
}

bool CQuorvView::ShowClickedObjectInfo(const std::string& path)
{
    if (strncasecmp(path.c_str(), "AdfSystem.#36.No", 16) == 0) {
        return ShowDetectedObjectInfo(path);
    }
    if (strncasecmp(path.c_str(), "Solar.MinorPlanet.", 18) == 0) {
        return ShowKnownObjectInfo(path, 'M');
    }
    if (strncasecmp(path.c_str(), "Solar.Comet.", 12) == 0) {
        return ShowKnownObjectInfo(path, 'C');
    }
    return false;
}

bool CQuorvView::ShowDetectedObjectInfo(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    CTarrowDoc* doc = GetChartDocument();
    if (dot == std::string::npos || !doc) {
        return false;
    }
    const int item = path.size() > dot + 3 ? clocale_io::AtoI(path.c_str() + dot + 3) : 0;
    const int count = clocale_io::AtoI(Send("? AdfSystem.#36.Count").GetString());
    if (item < 1 || item > count) {
        return false;
    }
    std::string name;
    for (int i = item; i <= count && name.empty(); ++i) {
        name = Send(clocale_io::Format("? AdfSystem.#36.No%d.Name", i).c_str()).str();
    }
    if (name.empty()) {
        return false;
    }
    const std::string folder = FolderOf(doc->GetPathName().str());
    std::string text;
    // The name becomes a path only when it is a plain folder entry: an
    // object file loaded into the slot by a statement may name anything,
    // and such a name describes nothing.
    if (doc->IsOrbitMode()) {
        const std::string orbit = ObjectOrbitPath(folder, name);
        if (orbit.empty()) {
            return false;
        }
        int failure = FIO_OK;
        if (!ReadTextFile(orbit, text, &failure)) {
            // Why there is nothing to describe, instead of an empty window.
            Send("Clickdata.Mark.Visible = TRUE; Show Ombrelar");
            const std::string shown = std::filesystem::path(orbit).lexically_normal().string();
            FileioMsgBox(GetSafeHwnd(), failure, AfxGetAppName(), shown.c_str(), MB_OK | MB_ICONEXCLAMATION);
            return true;
        }
    } else {
        const std::string obs = SearchResultPath(folder, "obs.txt");
        if (!ReadObjectObservations(obs, name, text)) {
            return false;
        }
    }
    Send("Clickdata.Mark.Visible = TRUE; Show Ombrelar");
    CString caption;
    caption.Format(IDS_OBJECTINFO_CAPTION, name.c_str());
    ShowInfo(text, caption);
    return true;
}

bool CQuorvView::ShowKnownObjectInfo(const std::string& path, char kind)
{
    CTarrowDoc* doc = GetChartDocument();
    CQuorv* control = m_pCurrentPane ? m_pCurrentPane->GetControl() : nullptr;
    if (!doc || !control) {
        return false;
    }
    const std::string id = Send(("? " + path + ".ID").c_str()).str();
    if (id.empty()) {
        return false;
    }
    const double jd = QueryNumber("? Time.JD");
    CElementLookup lookup;
    lookup.SetFile(kind == 'M' ? doc->FilteredMinorPlanetFile() : doc->CometFile());
    if (!lookup.FindRecord(id, jd)) {
        return false;
    }
    // The engine's element set, read only through an address the engine
    // confirms to be one of its loaded sets.
    const std::string reply = Send(("? " + path + ".Element.Ptr").c_str()).str();
    char* end = nullptr;
    const unsigned long long address = std::strtoull(reply.c_str(), &end, 16);
    const tagORBIT* orbit = address ? control->LookUpElement(static_cast<std::uintptr_t>(address)) : nullptr;
    if (!orbit) {
        return false;
    }
    std::string text;
    if (!FormatKnownObjectInfo(id, lookup, *orbit, jd, kind, text)) {
        return false;
    }
    Send("Clickdata.Mark.Visible = TRUE; Show Ombrelar");
    CString caption;
    caption.Format(IDS_OBJECTINFO_CAPTION, id.c_str());
    ShowInfo(text, caption);
    return true;
}
