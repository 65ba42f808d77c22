/*
 * Shows a one-line summary of the chart's time, view centre and field angle in a bar of the frame.
 * Refresh queries the control, hands the numbers to InfoText and puts the finished line in the
 * bar's label. InfoText and FormatRaDec are static and work from their arguments alone, so the
 * wording can be checked without a window or an engine.
 */
#include "CInfoBar.h"

#include "AngleMath.h"
#include "AstroCalendar.h"
#include "CLocale.h"
#include "CQuorv.h"
#include "ChartResource.h"
#include "FrameDefs.h"

#include <QDockWidget>
#include <QHBoxLayout>

#include <cmath>

BOOL CInfoBar::Create(CWnd* parent)
{
    if (!CDialogBar::Create(parent, IDD_INFOBAR,
                            WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY, IDW_INFOBAR)) {
        return FALSE;
    }
    // A strip without a title: the line is all there is.
    if (auto* dock = qobject_cast<QDockWidget*>(GetBarWidget())) {
        // An empty title with a layout, so its size hint is 0 by 0.
        auto* title = new QWidget(dock);
        auto* layout = new QHBoxLayout(title);
        layout->setContentsMargins(0, 0, 0, 0);
        dock->setTitleBarWidget(title);
    }
    return TRUE;
}

void CInfoBar::FormatRaDec(double raDegrees, double decDegrees, std::string& ra, std::string& dec)
{
    const double h = degmal(raDegrees) / 15.0;
    int H = static_cast<int>(std::floor(h));
    const double m = (h - H) * 60.0;
    int M = static_cast<int>(std::floor(m));
    double S = (m - M) * 60.0;
    // The format has one decimal, so 59.95 and above could print as 60.0; it is carried into the
    // minutes instead. For 359.99999 degrees, H = 23, M = 59 and S = 59.998 turn into 00h00m00.0s
    // through the three carries, which must run from seconds to hours.
    if (S >= 59.95) {
        S = 0.0;
        ++M;
    }
    if (M == 60) {
        M = 0;
        ++H;
    }
    if (H == 24) {
        H = 0;
    }
    ra = clocale_io::Format("%02dh%02dm%04.1fs", H, M, S);

    double d = degmal2(decDegrees);
    // The sign is kept apart because whole degrees of 0 cannot carry it: -0.5 must print as minus
    // 00 degrees 30 minutes.
    char sign = '+';
    if (d < 0.0) {
        sign = '-';
        d = -d;
    }
    int D = static_cast<int>(std::floor(d));
    const double dm = (d - D) * 60.0;
    int DM = static_cast<int>(std::floor(dm));
    // Seconds are rounded to the nearest whole, so 60 can occur and is carried: 10.99999 gives 10,
    // 59 and 60, which ends as 11 degrees 00 minutes 00 seconds.
    int DS = static_cast<int>(std::floor((dm - DM) * 60.0 + 0.5));
    if (DS == 60) {
        DS = 0;
        ++DM;
    }
    if (DM == 60) {
        DM = 0;
        ++D;
    }
    dec = clocale_io::Format("%c%02d\xef\xbe\x9f%02d'%02d\"", sign, D, DM, DS);
}

std::string CInfoBar::InfoText(bool projectOpen, double jd, double angle, double raDegrees, double decDegrees,
                               const std::string& note)
{
    std::string text;
    if (!projectOpen) {
        text = "日時 ----/--/--.-----  視野中心: R.A. --h--m--.-s  Decl. --\xef\xbe\x9f--'--\"   視野角: --.--°";
    } else {
        int year = 0, month = 0;
        double day = 0.0;
        JdToDate(jd, &year, &month, &day);
        std::string ra, dec;
        FormatRaDec(raDegrees, decDegrees, ra, dec);
        text = clocale_io::Format("日時 %04d/%02d/%08.5f(UT)  視野中心: R.A. %s  Decl. %s  視野角: %.2f°", year, month,
                                  day, ra.c_str(), dec.c_str(), angle);
    }
    if (!note.empty()) {
        text += "  (" + note + ")";
    }
    return text;
}

void CInfoBar::Refresh(bool projectOpen)
{
    double jd = 0.0, angle = 0.0, ra = 0.0, dec = 0.0;
    // Without an open project the control is not asked, and the zeros go unused because InfoText
    // then writes its placeholder line.
    if (projectOpen && m_pControl) {
        jd = clocale_io::AtoF(m_pControl->Execute("? Time.Jd").GetString());
        angle = clocale_io::AtoF(m_pControl->Execute("? View.Angle").GetString());
        // The engine replies in hours; times 15 gives the degrees that InfoText expects.
        ra = clocale_io::AtoF(m_pControl->Execute("? View.Center.Position.Eqt.RA").GetString()) * 15.0;
        dec = clocale_io::AtoF(m_pControl->Execute("? View.Center.Position.Eqt.Dec").GetString());
    }
    m_strText = InfoText(projectOpen, jd, angle, ra, dec, m_strNote.str()).c_str();
    if (CWnd* label = GetDlgItem(IDW_INFOBAR + 1)) {
        label->SetWindowText(m_strText);
    }
}
