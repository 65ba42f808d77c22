// "軌道決定/同定結果": the orbits an identification run found, one row per
// object, best mean residual first. The user ticks the objects to keep,
// names them (automatic names: the personal code and a running number),
// sets their type, looks at each orbit with its residuals, asks the
// minor-planet checker about the ticked objects, prints or copies the
// shown orbit, and on OK writes the object files and reports.
//
// Settings under "Dialog\Identify": the window position (and the checker's
// values, see CMPChecker).
#pragma once

#include "CElmObs.h"
#include "CFont.h"
#include "CIdentifyListBox.h"
#include "CJobInfo.h"
#include "CZelDialog.h"
#include "IdentifyResultView.h"

#include <vector>

class CDlgIdentify : public CZelDialog {
public:
    static constexpr const char* kSettingsKey = "Dialog\\Identify";

    explicit CDlgIdentify(CWnd* parent);
    ~CDlgIdentify() override;

    // Set before the dialog opens; never owned.
    CJobInfo* m_pJob = nullptr;
    CElmObsArray* m_pResults = nullptr;
    int m_nSearchCount = 0;

    void UpdateRegistry(int save, const char* key) override;

    // The text of a row: type, name, linked designations, eccentricity,
    // mean residual; a '?' before the type when the orbit is not fitted to
    // every observation (a trial least squares could not improve, or the
    // orbit of an assumed distance) or an unbound orbit fits the lines of
    // its short arc best.
    static CString FormatRow(const CElmObs& result, const char* name);

    // The actions of the buttons and the list (public for tests).
    void ShowSelectedOrbit();
    void OnCheckChange();
    void OnSetNames();
    void OnClearNames();
    void OnAllOn();
    void OnAllOff();
    void OnEditName();
    void OnChecker();
    void OnPrint();
    void OnCopy();
    // The text that print and copy use.
    CString GetReportText() const;

    // Rows and their results.
    int GetRowCount() const;
    CString GetRowName(int row) const;
    CElmObs* GetRowResult(int row) const;
    int GetNextNumber() const { return m_nNextNo; }
    CIdentifyListBox& GetList() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void UpdateButtons();
    void SetRowName(int row, const char* name);
    void SetRowType(int row, char type);
    void ReplaceRow(int row, const CString& text);
    // The set-names pass: the ticked rows without a name of the user's own
    // get automatic names from the job's next number on.
    void Renumber();
    // Whether the job has a personal code (blanks are none).
    bool HasPersonalCode() const;
    bool IsAutoName(const char* name) const;

    CIdentifyListBox m_list;
    std::vector<int> m_index;  // row -> result index
    int m_nNextNo = 0;
    CFont m_fontList;
    CFont m_fontText;
    bool m_bQueryRunning = false;
};

// The result view that the program registers with
// CIdentify::SetDefaultResultView: the dialog above, modal.
class CDlgIdentifyResultView : public CIdentifyResultView {
public:
    int ShowResults(CWnd* parent, CJobInfo& job, CElmObsArray& results, int searchCount) override;
};
