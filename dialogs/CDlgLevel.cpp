#include "CDlgLevel.h"

#include "CDC.h"
#include "CDocument.h"
#include "CFltPtrCtrl.h"
#include "COmbImage.h"
#include "CPrcAutoLevel.h"
#include "CPrcSpuit.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "Kernel.h"
#include "NumericExchange.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kKey = "Dialog\\Level";
constexpr DWORD kOneLine = WS_VISIBLE | SS_LEFTNOWORDWRAP;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

// The histogram is 268 dialog units wide: 402 pixels, 400 bins.
constexpr short kHstX = 7;
constexpr short kHstY = 20;
constexpr short kHstW = 268;
constexpr short kHstH = 80;

const DialogItemTemplate kItems[] = {
    {IDC_LVL_PLANE_GROUP, DialogItemKind::Static, "ﾌﾟﾚｰﾝ：", kOneLine, 7, 6, 30, 8},
    {IDC_LVL_RGB, DialogItemKind::Button, "RGB", kRadio | WS_GROUP | WS_TABSTOP, 40, 5, 30, 10},
    {IDC_LVL_R, DialogItemKind::Button, "R", kRadio, 75, 5, 25, 10},
    {IDC_LVL_G, DialogItemKind::Button, "G", kRadio, 105, 5, 25, 10},
    {IDC_LVL_B, DialogItemKind::Button, "B", kRadio, 135, 5, 25, 10},
    {IDC_LVL_HISTOGRAM, DialogItemKind::Static, "", WS_VISIBLE, kHstX, kHstY, kHstW, kHstH},
    {IDC_LVL_LOWER, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFTNOWORDWRAP, 7, 118, 100, 8},
    {IDC_LVL_UPPER, DialogItemKind::Static, "", WS_VISIBLE | SS_RIGHT, 175, 118, 100, 8},
    {0xFFFF, DialogItemKind::Static, "最小値(&N)：", kOneLine, 7, 134, 52, 8},
    {IDC_LVL_MIN, DialogItemKind::Edit, "", kEdit | WS_GROUP, 60, 132, 60, 12},
    {IDC_LVL_MIN_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 120, 132, 10, 12},
    {IDC_LVL_MAX_LABEL, DialogItemKind::Static, "最大値(&X)：", kOneLine, 7, 150, 52, 8},
    {IDC_LVL_MAX, DialogItemKind::Edit, "", kEdit, 60, 148, 60, 12},
    {IDC_LVL_MAX_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 120, 148, 10, 12},
    {IDC_LVL_USE_RANGE, DialogItemKind::Button, "最小値とﾚﾝｼﾞ", kCheck, 145, 133, 80, 10},
    {IDC_PREVIEW, DialogItemKind::Button, "ﾌﾟﾚﾋﾞｭｰ(&P)", kCheck, 145, 149, 80, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 283, 7, 70, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", kButton, 283, 24, 70, 14},
    {IDC_LVL_HST_EXT, DialogItemKind::Button, "ﾋｽﾄｸﾞﾗﾑ拡大(&M)", kButton, 283, 48, 70, 14},
    {IDC_LVL_HST_SRT, DialogItemKind::Button, "ﾋｽﾄｸﾞﾗﾑ縮小(&R)", kButton, 283, 65, 70, 14},
    {IDC_LVL_AUTOLEVEL, DialogItemKind::Button, "自動ﾚﾍﾞﾙ調整(&A)", kButton, 283, 89, 70, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_LEVEL, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 360, 168, "ﾚﾍﾞﾙ調整", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

const StringTableEntry kStrings[] = {
    {IDS_LVL_COMPUTING, "ヒストグラム計算中"},
    {IDS_LVL_MAX_LABEL, "最大値(&X)："},
    {IDS_LVL_RANGE_LABEL, "ﾚﾝｼﾞ(&X)："},
};
const CStringTableRegistration kStringsRegistration(kStrings);

// Paints the histogram control with the dialog's DrawHistogram.
class HistogramPainter : public QObject {
public:
    explicit HistogramPainter(CDlgLevel* dlg) : dlg_(dlg) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(object)) {
                QPainter painter(widget);
                CDC dc(&painter);
                dlg_->DrawHistogram(&dc);
                return true;
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    CDlgLevel* dlg_;
};

bool Finite(double v)
{
    return std::isfinite(v);
}

}  // namespace

CDlgLevel::CDlgLevel(CWnd* parent) : CPymPreviewDialog(IDD_LEVEL, parent) {}

CDlgLevel::~CDlgLevel()
{
    if (m_painter) {
        if (CWnd* hst = GetSafeHwnd() ? GetDlgItem(IDC_LVL_HISTOGRAM) : nullptr; hst && hst->GetWidget()) {
            hst->GetWidget()->removeEventFilter(m_painter.get());
        }
    }
    DestroyWindow();
}

void CDlgLevel::UpdateRegistry(int save, const char*)
{
    CPymPreviewDialog::UpdateRegistry(save, kKey);
    UpdateReg(kKey, "UseRange", 0, m_bUseRange, 0, save);
}

bool CDlgLevel::IsColour() const
{
    return m_pImage && m_pImage->GetPlanes() >= 3;
}

int CDlgLevel::GetPlane() const
{
    return IsColour() ? m_nChoice - 1 : 0;
}

BOOL CDlgLevel::OnInitDialog()
{
    CPymPreviewDialog::OnInitDialog();
    CRect hst(0, 0, 0, 0);
    if (CWnd* item = GetDlgItem(IDC_LVL_HISTOGRAM)) {
        item->GetClientRect(&hst);
        m_painter = std::make_unique<HistogramPainter>(this);
        if (item->GetWidget()) {
            item->GetWidget()->installEventFilter(m_painter.get());
        }
    }
    m_nBins = std::max(1, static_cast<int>(hst.Width()) - 2);
    if (!IsColour()) {
        m_nChoice = 0;
        for (int id : {IDC_LVL_PLANE_GROUP, IDC_LVL_RGB, IDC_LVL_R, IDC_LVL_G, IDC_LVL_B}) {
            if (CWnd* item = GetDlgItem(id)) {
                item->EnableWindow(FALSE);
            }
        }
    }
    // The levels as the dialog opened: the common level is plane 0's.
    for (int c = 0; c < 4; ++c) {
        const int plane = (c == 0 || !IsColour()) ? 0 : c - 1;
        m_dInitMin[c] = m_pImage ? m_pImage->GetLevelMin(plane) : 0.0;
        m_dInitMax[c] = m_pImage ? m_pImage->GetLevelMax(plane) : 0.0;
        m_dPlaneMin[c] = m_dPlaneLower[c] = m_dInitMin[c];
        m_dPlaneMax[c] = m_dPlaneUpper[c] = m_dInitMax[c];
    }
    LoadCurrent();
    ComputeGap();
    CRect sliderRect(kHstX, kHstY + kHstH + 1, kHstX + kHstW, kHstY + kHstH + 15);
    MapDialogUnits(&sliderRect);
    m_slider.Create(WS_CHILD | WS_VISIBLE, sliderRect, this, IDC_LVL_SLIDER);
    m_slider.SetRange(0, m_nBins, FALSE);
    m_slider.SetPos1(0, FALSE);
    m_slider.SetPos2(m_nBins, FALSE);
    m_bInitialised = 1;
    UpdateData(FALSE);
    OnLvlChkRange();
    UpdateVal(0);
    return TRUE;
}

void CDlgLevel::DoDataExchange(CDataExchange* pDX)
{
    CPymPreviewDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_LVL_RGB, m_nChoice);
    DDX_Check(pDX, IDC_LVL_USE_RANGE, m_bUseRange);
}

void CDlgLevel::StoreCurrent()
{
    m_dPlaneMin[m_nChoice] = m_dMin;
    m_dPlaneMax[m_nChoice] = m_dMax;
    m_dPlaneLower[m_nChoice] = m_dLower;
    m_dPlaneUpper[m_nChoice] = m_dUpper;
}

void CDlgLevel::LoadCurrent()
{
    m_dMin = m_dPlaneMin[m_nChoice];
    m_dMax = m_dPlaneMax[m_nChoice];
    m_dLower = m_dPlaneLower[m_nChoice];
    m_dUpper = m_dPlaneUpper[m_nChoice];
}

void CDlgLevel::ComputeGap()
{
    double g = (m_dUpper - m_dLower) / m_nBins * 10.0;
    if (!Finite(g) || g < 0.0) {
        g = 0.0;
    }
    m_dGap = g > 1.0 ? std::floor(g) : g;
}

double CDlgLevel::PosToValue(int pos) const
{
    const double span = m_dUpper - m_dLower;
    return CFltPtrCtrl::V(static_cast<double>(pos) / m_nBins * span + m_dLower, span / m_nBins);
}

int CDlgLevel::ValueToPos(double value) const
{
    const double span = m_dUpper - m_dLower;
    if (!(span > 0.0) || !Finite(span) || !Finite(value)) {
        return 0;
    }
    const double pos = (value - m_dLower) / span * m_nBins;
    return static_cast<int>(std::clamp(pos, 0.0, static_cast<double>(m_nBins)));
}

void CDlgLevel::ShowFields(int skipEdit)
{
    CString text;
    if (skipEdit != IDC_LVL_MIN) {
        text.Format("%.1f", m_dMin);
        SetDlgItemText(IDC_LVL_MIN, text);
    }
    if (skipEdit != IDC_LVL_MAX) {
        text.Format("%.1f", m_bUseRange ? m_dMax - m_dMin : m_dMax);
        SetDlgItemText(IDC_LVL_MAX, text);
    }
    const double step = (m_dUpper - m_dLower) / m_nBins;
    CFltPtrCtrl f;
    SetDlgItemText(IDC_LVL_LOWER, f.Str(m_dLower, step));
    SetDlgItemText(IDC_LVL_UPPER, f.Str(m_dUpper, step));
}

void CDlgLevel::UpdateVal(int preview)
{
    UpdateValExcept(preview, 0);
}

void CDlgLevel::UpdateValExcept(int preview, int skipEdit)
{
    if (!m_bInitialised) {
        return;
    }
    ++m_bUpdating;
    bool redraw = false;
    if (m_dMin < m_dLower) {
        m_dLower = m_dMin;
        redraw = true;
    }
    if (m_dMax > m_dUpper) {
        m_dUpper = m_dMax;
        redraw = true;
    }
    ShowFields(skipEdit);
    m_slider.SetPos1(ValueToPos(m_dMin), TRUE);
    m_slider.SetPos2(ValueToPos(m_dMax), TRUE);
    ComputeGap();
    UpdateButtonStatus();
    StoreCurrent();
    if (redraw) {
        if (CWnd* hst = GetDlgItem(IDC_LVL_HISTOGRAM)) {
            hst->Invalidate();
        }
    }
    --m_bUpdating;
    if (preview) {
        StartPreView();
    }
}

void CDlgLevel::UpdateButtonStatus()
{
    if (CWnd* ext = GetDlgItem(IDC_LVL_HST_EXT)) {
        ext->EnableWindow(m_dUpper - m_dLower > m_dMax - m_dMin ? TRUE : FALSE);
    }
    if (CWnd* srt = GetDlgItem(IDC_LVL_HST_SRT)) {
        srt->EnableWindow(ValueToPos(m_dMin) + 10 < ValueToPos(m_dMax) ? TRUE : FALSE);
    }
}

void CDlgLevel::SetMinimum(double value)
{
    if (!Finite(value)) {
        return;
    }
    if (m_bUseRange) {
        const double range = std::max(m_dMax - m_dMin, m_dGap);
        m_dMin = value;
        m_dMax = value + range;
    } else {
        m_dMin = std::min(value, m_dMax - m_dGap);
    }
}

void CDlgLevel::SetMaximum(double value)
{
    if (!Finite(value)) {
        return;
    }
    if (m_bUseRange) {
        m_dMax = m_dMin + std::max(value, m_dGap);
    } else {
        m_dMax = std::max(value, m_dMin + m_dGap);
    }
}

void CDlgLevel::OnSlideMin(int pos)
{
    const double v = PosToValue(std::clamp(pos, 0, m_nBins));
    const double range = m_dMax - m_dMin;
    m_dMin = std::min(v, m_dMax - m_dGap);
    if (m_bUseRange) {
        m_dMax = m_dMin + range;
    }
    UpdateVal(1);
}

void CDlgLevel::OnSlideMax(int pos)
{
    const double v = PosToValue(std::clamp(pos, 0, m_nBins));
    m_dMax = std::max(v, m_dMin + m_dGap);
    UpdateVal(1);
}

void CDlgLevel::OnEditChange(int id)
{
    if (m_bUpdating || !m_bInitialised) {
        return;
    }
    CString text;
    GetDlgItemText(id, text);
    char* end = nullptr;
    const double v = std::strtod(text.GetString(), &end);
    if (end == text.GetString()) {
        return;
    }
    if (id == IDC_LVL_MIN) {
        SetMinimum(v);
    } else {
        SetMaximum(v);
    }
    UpdateValExcept(1, id);
}

void CDlgLevel::OnHstExt()
{
    const double c = (m_dMin + m_dMax) / 2.0;
    const double h = (m_dUpper - m_dLower) / 4.0;
    m_dLower = std::min(m_dMin, c - h);
    m_dUpper = std::max(m_dMax, c + h);
    if (CWnd* hst = GetDlgItem(IDC_LVL_HISTOGRAM)) {
        hst->Invalidate();
    }
    UpdateVal(0);
}

void CDlgLevel::OnHstSrt()
{
    const double d = 0.2 * (m_dUpper - m_dLower);
    m_dLower -= d;
    m_dUpper += d;
    if (CWnd* hst = GetDlgItem(IDC_LVL_HISTOGRAM)) {
        hst->Invalidate();
    }
    UpdateVal(0);
}

void CDlgLevel::ChangePlane(int choice)
{
    if (!IsColour() || choice < 0 || choice > 3 || choice == m_nChoice) {
        return;
    }
    StoreCurrent();
    if (m_nChoice == 0) {
        // Each plane moves by the same share of its own first range as the
        // common level moved within the common first range.
        const double common = m_dInitMax[0] - m_dInitMin[0];
        if (common != 0.0 && Finite(common)) {
            const double fMin = (m_dPlaneMin[0] - m_dInitMin[0]) / common;
            const double fMax = (m_dPlaneMax[0] - m_dInitMax[0]) / common;
            for (int c = 1; c < 4; ++c) {
                const double own = m_dInitMax[c] - m_dInitMin[c];
                m_dPlaneMin[c] = m_dInitMin[c] + fMin * own;
                m_dPlaneMax[c] = m_dInitMax[c] + fMax * own;
                m_dPlaneLower[c] = std::min(m_dPlaneLower[c], m_dPlaneMin[c]);
                m_dPlaneUpper[c] = std::max(m_dPlaneUpper[c], m_dPlaneMax[c]);
            }
        }
    }
    m_nChoice = choice;
    for (int c = 0; c < 4; ++c) {
        CheckDlgButton(IDC_LVL_RGB + c, c == choice ? BST_CHECKED : BST_UNCHECKED);
    }
    LoadCurrent();
    if (CWnd* hst = GetDlgItem(IDC_LVL_HISTOGRAM)) {
        hst->Invalidate();
    }
    UpdateVal(1);
}

void CDlgLevel::OnLvlBtnAutolevel()
{
    if (!m_pImage || m_pImage->IsEmpty()) {
        return;
    }
    {
        CWaitCursor wait;
        CPrcAutoLevel(*m_pImage).Do(nullptr);
    }
    for (int c = 0; c < 4; ++c) {
        const int plane = (c == 0 || !IsColour()) ? 0 : c - 1;
        m_dPlaneMin[c] = m_pImage->GetLevelMin(plane);
        m_dPlaneMax[c] = m_pImage->GetLevelMax(plane);
    }
    m_dMin = m_dPlaneMin[m_nChoice];
    m_dMax = m_dPlaneMax[m_nChoice];
    m_bPreviewed = 1;
    UpdateVal(1);
}

void CDlgLevel::OnLvlChkRange()
{
    UpdateData(TRUE);
    CString label;
    label.LoadString(m_bUseRange ? IDS_LVL_RANGE_LABEL : IDS_LVL_MAX_LABEL);
    SetDlgItemText(IDC_LVL_MAX_LABEL, label);
    ++m_bUpdating;
    ShowFields(0);
    --m_bUpdating;
}

void CDlgLevel::RestoreInitialLevels()
{
    if (!m_pImage) {
        return;
    }
    const int planes = IsColour() ? 3 : 1;
    for (int p = 0; p < planes; ++p) {
        m_pImage->SetLevel(p, m_dInitMin[IsColour() ? p + 1 : 0], m_dInitMax[IsColour() ? p + 1 : 0]);
    }
}

void CDlgLevel::OnPreviewSwitch()
{
    UpdateData(TRUE);
    if (m_bPreview) {
        StartPreView();
        return;
    }
    if (m_bPreviewed) {
        RestoreInitialLevels();
        SendMessageToView(UM_VIEW_UPDATE_RECT, 0, 0);
    }
}

int CDlgLevel::ImageProc(CRect*, int)
{
    if (!m_pImage) {
        return 1;
    }
    if (!IsColour()) {
        if (m_dMin < m_dMax) {
            m_pImage->SetLevel(0, m_dMin, m_dMax);
        }
        return 1;
    }
    if (m_nChoice == 0) {
        if (m_dMin < m_dMax) {
            m_pImage->SetLevel(-1, m_dMin, m_dMax);
        }
        return 1;
    }
    StoreCurrent();
    for (int c = 1; c < 4; ++c) {
        if (!(m_dPlaneMin[c] < m_dPlaneMax[c])) {
            return 1;
        }
    }
    // Every plane keeps the level the dialog holds for it, so a level set
    // on one plane before switching to another is not lost.
    for (int c = 1; c < 4; ++c) {
        m_pImage->SetLevel(c - 1, m_dPlaneMin[c], m_dPlaneMax[c]);
    }
    return 1;
}

const std::vector<int>& CDlgLevel::GetHistogram()
{
    if (m_nHistChoice == m_nChoice && m_dHistLower == m_dLower && m_dHistUpper == m_dUpper &&
        static_cast<int>(m_hist.size()) == m_nBins) {
        return m_hist;
    }
    m_hist.assign(static_cast<std::size_t>(m_nBins), 0);
    if (m_pImage && !m_pImage->IsEmpty()) {
        const DWORD start = GetTickCount();
        m_pImage->GetHistGram(m_hist.data(), m_nBins, m_dLower, m_dUpper, GetPlane());
        m_nHistMillis = GetTickCount() - start;
    }
    m_nHistChoice = m_nChoice;
    m_dHistLower = m_dLower;
    m_dHistUpper = m_dUpper;
    return m_hist;
}

void CDlgLevel::DrawHistogram(CDC* dc)
{
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    CWnd* item = GetDlgItem(IDC_LVL_HISTOGRAM);
    if (!painter || !item) {
        return;
    }
    CRect rc;
    item->GetClientRect(&rc);
    painter->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), Qt::white);
    painter->setPen(Qt::gray);
    painter->drawRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
    const bool cached = m_nHistChoice == m_nChoice && m_dHistLower == m_dLower && m_dHistUpper == m_dUpper &&
                        static_cast<int>(m_hist.size()) == m_nBins;
    if (!cached && m_nHistMillis >= 1000) {
        // A count that took a second or more: this paint shows that the
        // count runs, and the count follows once the text is on the
        // screen (a timer of the dialog), with another paint.
        CString text;
        text.LoadString(IDS_LVL_COMPUTING);
        painter->setPen(Qt::black);
        painter->drawText(QRect(rc.left, rc.top, rc.Width(), rc.Height()), Qt::AlignCenter, QString::fromUtf8(text.GetString()));
        SetTimer(kHistogramTimer, 0);
        return;
    }
    const std::vector<int>& hist = GetHistogram();
    const int top = rc.top + 1;
    const int height = rc.Height() - 2;
    const int peak = hist.empty() ? 0 : *std::max_element(hist.begin(), hist.end());
    painter->fillRect(QRect(rc.left + 1, top, rc.Width() - 2, height), Qt::white);
    painter->setPen(Qt::black);
    if (peak > 0) {
        for (int i = 0; i < static_cast<int>(hist.size()); ++i) {
            const int h = static_cast<int>(static_cast<long long>(hist[i]) * height / peak);
            if (h > 0) {
                painter->drawLine(rc.left + 1 + i, top + height - 1, rc.left + 1 + i, top + height - h);
            }
        }
    }
    if (!m_pSpuit) {
        return;
    }
    const double span = m_dUpper - m_dLower;
    for (int slot = 0; slot < CPrcSpuit::GetNum(); ++slot) {
        if (!m_pSpuit->Exist(slot) || !(span > 0.0)) {
            continue;
        }
        double v[4] = {};
        m_pSpuit->Get(&v[0], &v[1], &v[2], &v[3], slot);
        const double value = v[m_nChoice];
        if (!(value >= m_dLower && value <= m_dUpper)) {
            continue;
        }
        const int x = rc.left + 1 + static_cast<int>((value - m_dLower) / span * m_nBins);
        painter->setPen(Qt::red);
        painter->drawLine(x, top, x, top + height - 1);
        painter->setBrush(Qt::red);
        painter->drawEllipse(QPoint(x, top + 8), 6, 6);
        painter->setPen(Qt::white);
        painter->drawText(QRect(x - 6, top + 2, 12, 12), Qt::AlignCenter, QString::number(slot + 1));
        painter->setBrush(Qt::NoBrush);
    }
}

BOOL CDlgLevel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_LVL_RGB:
        case IDC_LVL_R:
        case IDC_LVL_G:
        case IDC_LVL_B: ChangePlane(id - IDC_LVL_RGB); return TRUE;
        case IDC_LVL_HST_EXT: OnHstExt(); return TRUE;
        case IDC_LVL_HST_SRT: OnHstSrt(); return TRUE;
        case IDC_LVL_AUTOLEVEL: OnLvlBtnAutolevel(); return TRUE;
        case IDC_LVL_USE_RANGE: OnLvlChkRange(); return TRUE;
        case IDC_PREVIEW: OnPreviewSwitch(); return TRUE;
        default: break;
        }
    }
    if (code == EN_CHANGE && (id == IDC_LVL_MIN || id == IDC_LVL_MAX)) {
        OnEditChange(id);
        return TRUE;
    }
    return CPymPreviewDialog::OnCommand(wParam, lParam);
}

void CDlgLevel::OnTimer(std::uintptr_t id)
{
    if (id != kHistogramTimer) {
        CPymPreviewDialog::OnTimer(id);
        return;
    }
    KillTimer(kHistogramTimer);
    GetHistogram();
    if (CWnd* hst = GetDlgItem(IDC_LVL_HISTOGRAM)) {
        hst->Invalidate();
    }
}

LRESULT CDlgLevel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_SLIDER_POS1: OnSlideMin(LOWORD(wParam)); return 0;
    case UM_SLIDER_POS2: OnSlideMax(LOWORD(wParam)); return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == UDN_DELTAPOS) {
            const int step = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta <= 0 ? 1 : -1;
            if (static_cast<int>(hdr->idFrom) == IDC_LVL_MIN_SPIN) {
                SetMinimum(m_dMin + step);
            } else if (static_cast<int>(hdr->idFrom) == IDC_LVL_MAX_SPIN) {
                SetMaximum((m_bUseRange ? m_dMax - m_dMin : m_dMax) + step);
            } else {
                break;
            }
            UpdateVal(1);
            return 1;
        }
        break;
    }
    default: break;
    }
    return CPymPreviewDialog::WindowProc(message, wParam, lParam);
}
