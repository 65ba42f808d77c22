// The information bar: one line at the top of the frame with the chart's
// time, the J2000 place of the view centre and the field angle, asked of
// the chart control whenever the bar is refreshed, and a note on where the
// plotted places of the detected objects come from.
#pragma once

#include "CDialogBar.h"
#include "CString.h"

#include <string>

class CQuorv;

class CInfoBar : public CDialogBar {
public:
    BOOL Create(CWnd* parent);
    void SetControl(CQuorv* control) { m_pControl = control; }
    void SetNote(const char* note) { m_strNote = note ? note : ""; }
    const CString& GetNote() const { return m_strNote; }
    // Asks the control (when a project is open) and shows the line.
    void Refresh(bool projectOpen);
    // The line for the replies given (projectOpen false: the placeholder).
    static std::string InfoText(bool projectOpen, double jd, double angle, double raDegrees, double decDegrees,
                                const std::string& note);
    const CString& GetText() const { return m_strText; }

    static void FormatRaDec(double raDegrees, double decDegrees, std::string& ra, std::string& dec);

    using CDialogBar::Create;

private:
    CQuorv* m_pControl = nullptr;
    CString m_strNote;
    CString m_strText;
};
