#include "CDlgEphem.h"

#include "CLocale.h"
#include "CQuorv.h"
#include "ChartResource.h"
#include "ChartText.h"
#include "Clipboard.h"
#include "MessageBox.h"
#include "OmbFile.h"

#include <QFont>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

std::string ItemText(const CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return charttext::Trim(text.str());
}

// A whole file written beside its place and renamed over it.
bool WriteWholeFile(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        // Text mode on disk: CR LF, as the chart's object files are.
        for (char c : text) {
            if (c == '\n') {
                out.put('\r');
            }
            out.put(c);
        }
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

CDlgEphem::CDlgEphem() : CDialog(IDD_EPHEMERIS, nullptr) {}

CDlgEphem::~CDlgEphem()
{
    if (m_hWnd) {
        DestroyWindow();
    }
}

void CDlgEphem::SetChartControl(CQuorv* control)
{
    m_hControl = control ? control->GetSafeHwnd() : nullptr;
}

CQuorv* CDlgEphem::Control() const
{
    // The control may have gone before the window (the view closes first).
    return m_hControl ? dynamic_cast<CQuorv*>(CWnd::FromHandle(m_hControl)) : nullptr;
}

BOOL CDlgEphem::CreateWindow()
{
    if (m_hWnd) {
        return TRUE;
    }
    if (!Create(IDD_EPHEMERIS, nullptr)) {
        return FALSE;
    }
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDlgEphem::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWnd* place = GetDlgItem(IDC_EPH_TEXT);
    if (place && place->GetWidget() && GetWidget()) {
        m_box = new QPlainTextEdit(GetWidget());
        m_box->setReadOnly(true);
        m_box->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_box->setGeometry(place->GetWidget()->geometry());
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        m_box->setFont(font);
        m_box->document()->setDocumentMargin(3);
        place->GetWidget()->hide();
        m_box->show();
    }
    m_dStartJd = m_dJd;
    SetDlgItemText(IDC_EPH_START, FormatEphemerisTime(m_dStartJd).c_str());
    SetDlgItemText(IDC_EPH_STEP, clocale_io::Format("%g", m_dStepDays * 24.0).c_str());
    SetDlgItemText(IDC_EPH_COUNT, clocale_io::Format("%d", m_nRows).c_str());
    CheckDlgButton(IDC_EPH_CHART, BST_UNCHECKED);
    Compute();
    return TRUE;
}

BOOL CDlgEphem::Compute()
{
    double start = 0.0;
    if (!ParseEphemerisTime(ItemText(*this, IDC_EPH_START), &start)) {
        AfxMessageBox("開始日時は「2025-10-12 03:00」の形(UT)で入力してください。", MB_ICONEXCLAMATION);
        return FALSE;
    }
    double hours = 0.0;
    const std::string stepText = ItemText(*this, IDC_EPH_STEP);
    const auto parsed = std::from_chars(stepText.data(), stepText.data() + stepText.size(), hours);
    if (parsed.ec != std::errc() || parsed.ptr != stepText.data() + stepText.size() || !std::isfinite(hours) ||
        hours == 0.0 ||
        std::fabs(hours) > kEphemerisMaxStepDays * 24.0) {
        AfxMessageBox("間隔は0でない時間数(±8784時間まで)で入力してください。", MB_ICONEXCLAMATION);
        return FALSE;
    }
    int rows = 0;
    char rest = 0;
    if (std::sscanf(ItemText(*this, IDC_EPH_COUNT).c_str(), "%d %c", &rows, &rest) != 1 || rows < 1 ||
        rows > kEphemerisMaxRows) {
        AfxMessageBox("行数は1から1000までで入力してください。", MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_dStartJd = start;
    m_dStepDays = hours / 24.0;
    m_nRows = rows;
    static const std::vector<CMovingObject> kNone;
    const std::vector<CMovingObject>& objects = m_pMovingObjects ? *m_pMovingObjects : kNone;
    if (m_box) {
        m_box->setPlainText(QString::fromStdString(EphemerisText(objects, &m_site, m_dStartJd, m_dStepDays, m_nRows)));
    }
    ShowOnChart(IsDlgButtonChecked(IDC_EPH_CHART) == BST_CHECKED);
    return TRUE;
}

void CDlgEphem::ShowOnChart(bool show)
{
    CQuorv* control = Control();
    if (show && control && !m_strAdfFile.empty()) {
        static const std::vector<CMovingObject> kNone;
        const std::string text =
            EphemerisAdf(m_pMovingObjects ? *m_pMovingObjects : kNone, &m_site, m_dStartJd, m_dStepDays, m_nRows);
        if (WriteWholeFile(m_strAdfFile, text)) {
            const std::string slot = "AdfSystem.#" + std::to_string(kChartSlot);
            control->Execute((slot + ".File = \"" + m_strAdfFile + "\"").c_str());
            control->Execute((slot + ".Visible = TRUE").c_str());
            control->Execute((slot + ".Name.Visible = TRUE").c_str());
            control->Execute("Show Ombrelar");
            m_bOnChart = true;
            return;
        }
    }
    if (m_bOnChart) {
        if (control) {
            control->Execute(("AdfSystem.#" + std::to_string(kChartSlot) + ".File = \"\"").c_str());
            control->Execute("Show Ombrelar");
        }
        m_bOnChart = false;
    }
    if (!m_strAdfFile.empty()) {
        std::remove(m_strAdfFile.c_str());
    }
}

std::string CDlgEphem::GetShownText() const
{
    return m_box ? m_box->toPlainText().toStdString() : std::string();
}

BOOL CDlgEphem::CopyText()
{
    const std::string text = GetShownText();
    if (!OpenClipboard(m_hWnd)) {
        return FALSE;
    }
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    BOOL ok = FALSE;
    if (void* p = block ? GlobalLock(block) : nullptr) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        ok = SetClipboardData(CF_TEXT, block) != nullptr;
        if (!ok) {
            GlobalFree(block);
        }
    }
    CloseClipboard();
    return ok;
}

BOOL CDlgEphem::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == 0) {
        switch (LOWORD(wParam)) {
        case IDC_EPH_COMPUTE:
            Compute();
            return TRUE;
        case IDC_EPH_CHART:
            ShowOnChart(IsDlgButtonChecked(IDC_EPH_CHART) == BST_CHECKED);
            return TRUE;
        case IDC_EPH_COPY:
            CopyText();
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgEphem::OnOK()
{
    // Enter computes; the window stays.
    Compute();
}

void CDlgEphem::OnCancel()
{
    // A modeless window goes when it is closed.
    DestroyWindow();
}

void CDlgEphem::OnDestroy()
{
    ShowOnChart(false);
    m_box = nullptr;
    CDialog::OnDestroy();
}
