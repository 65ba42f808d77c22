// "軌道決定/同定": links the detections of several search runs into
// objects. Lists the searches of the search root that have observation
// lines (Search/<ID>/obs.txt), lets the user tick one to ten of them and
// set the residual limit, fills a job from the settings and the open
// project and runs the identification (its progress and result dialogs are
// its own). When the run showed its results, the orbit step is marked done
// in every project that took part, with the objects' files as one save
// when the user kept objects. A search another program holds is refused
// before anything is asked or written. The dialog stays open for further
// runs; closed, it saves the open project only when this program may
// change it and something in it changed.
//
// It keeps no settings of its own.
#pragma once

#include "CCheckListBox.h"
#include "CJobInfo.h"
#include "CString.h"
#include "CZelDialog.h"

class CZelFile;
class CZelInfo;

class CDlgZelOrbit : public CZelDialog {
public:
    static constexpr int kMaxIds = CJobInfo::kMaxSearches;

    CDlgZelOrbit(CZelInfo* info, CZelFile* project, CWnd* parent);
    ~CDlgZelOrbit() override;

    void UpdateRegistry(int save, const char* key) override;

    // Set by the caller before the dialog opens: the search root, which
    // holds "Search" and "Object".
    CString m_strRoot;
    // The ticked IDs of the last check, in list order (the rest empty).
    CString m_strId[kMaxIds];
    // The largest mean residual an orbit may leave, arcseconds.
    double m_dLimit = 4.0;

    void InitIdList();
    // 1 when the values can run; otherwise the user is told why and 0.
    int CheckValue() override;
    // 1 enables, 0 disables every control.
    void EnableStatus(int enable);
    // The up-down control: a negative delta raises the limit by 0.1, any
    // other lowers it; kept within 0.1 to 20.0.
    void OnDeltaposLimit(int delta);
    // The job a run hands the identification, from the settings, the open
    // project and the ticked IDs.
    CJobInfo MakeJob() const;
    CCheckListBox& GetList() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Sets the orbit flag in the project file of each search of the run
    // and of the open project (whether or not it took part), inside an
    // open save of the run's files (CIdentifySave). A project that cannot
    // be opened is left as it is.
    void WriteOrbitFlags(int idCount);
    // The orbit flags alone, as one save of the run's files; false when
    // that save was refused or failed (the user was told).
    bool MarkProjects(const CJobInfo& job, int idCount);
    // Whether the open project is one of the run's searches.
    bool TakesPart(int idCount) const;

    CZelInfo* m_pInfo;
    CZelFile* m_pProject;
    CCheckListBox m_list;
};
