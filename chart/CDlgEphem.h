// The ephemeris window: a modeless window with the predicted places of the
// identified objects from their orbits, from a start time in steps, as a
// fixed-pitch table; on request the series is drawn on the chart from an
// object file of its own (slot 37). The document makes it on first use and
// destroys it with itself.
#pragma once

#include "CDialog.h"
#include "Ephemeris.h"

#include <string>
#include <vector>

class CQuorv;
class QPlainTextEdit;

class CDlgEphem : public CDialog {
public:
    static constexpr int kChartSlot = 37;

    CDlgEphem();
    ~CDlgEphem() override;

    // What the document gives the window before it is made: the list of
    // identified objects (the document's, read again at every computation),
    // the start (UTC Julian date), the site the chart shows the sky from,
    // the path of the window's object file and the chart control to draw on.
    const std::vector<CMovingObject>* m_pMovingObjects = nullptr;
    double m_dJd = 0.0;
    tagSITE m_site{0.0, 0.0, 0.0};
    std::string m_strAdfFile;
    void SetChartControl(CQuorv* control);

    // Makes the window from its template, modeless, and shows it.
    BOOL CreateWindow();

    // The table for the values of the window's fields; FALSE (a message
    // said why) when a field is not valid.
    BOOL Compute();
    // The table the window shows (for tests).
    std::string GetShownText() const;
    double StartJd() const { return m_dStartJd; }
    double StepDays() const { return m_dStepDays; }
    int RowCount() const { return m_nRows; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    CQuorv* Control() const;
    void ShowOnChart(bool show);
    BOOL CopyText();

    HWND m_hControl = nullptr;
    QPlainTextEdit* m_box = nullptr;
    double m_dStartJd = 0.0;
    double m_dStepDays = 1.0 / 24.0;
    int m_nRows = 24;
    bool m_bOnChart = false;
};
