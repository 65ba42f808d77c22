#include "CColorDialog.h"

#include "DialogTemplate.h"
#include "LogFont.h"

#include <QColorDialog>

namespace {

constexpr UINT IDD_COLOR_DIALOG = 0x7FF1;
constexpr int IDC_COLOR_CHOOSER = 0x2C6;

const DialogItemTemplate kItems[] = {
    {IDC_COLOR_CHOOSER, DialogItemKind::Static, "", WS_VISIBLE, 4, 4, 300, 200},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 198, 210, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 252, 210, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_COLOR_DIALOG, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 308, 230, "色の設定",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromQColor(const QColor& c)
{
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

}  // namespace

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : CDialog(IDD_COLOR_DIALOG, parent)
{
    m_cc.Flags = flags;
    m_cc.rgbResult = initial;
    m_cc.lpCustColors = GetSavedCustomColors();
}

CColorDialog::~CColorDialog()
{
    DestroyWindow();
}

COLORREF* CColorDialog::GetSavedCustomColors()
{
    static COLORREF colors[kCustomColorCount] = {
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
    };
    return colors;
}

BOOL CColorDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pChooser = nullptr;
    if (!GetWidget()) {
        return TRUE;
    }
    if (m_cc.lpCustColors) {
        for (int i = 0; i < kCustomColorCount; ++i) {
            QColorDialog::setCustomColor(i, ToQColor(m_cc.lpCustColors[i]));
        }
    }
    auto* chooser = new QColorDialog(GetWidget());
    chooser->setWindowFlags(Qt::Widget);
    chooser->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    if (CWnd* place = GetDlgItem(IDC_COLOR_CHOOSER); place && place->GetWidget()) {
        chooser->setGeometry(place->GetWidget()->geometry());
        place->ShowWindow(SW_HIDE);
    }
    chooser->setCurrentColor(ToQColor((m_cc.Flags & CC_RGBINIT) ? m_cc.rgbResult : 0));
    chooser->show();
    m_pChooser = chooser;
    return TRUE;
}

COLORREF CColorDialog::GetCurrentColor() const
{
    return m_pChooser ? FromQColor(m_pChooser->currentColor()) : m_cc.rgbResult;
}

void CColorDialog::SetCurrentColor(COLORREF color)
{
    if (m_pChooser) {
        m_pChooser->setCurrentColor(ToQColor(color));
    }
}

COLORREF CColorDialog::GetCustomColor(int index) const
{
    if (index < 0 || index >= kCustomColorCount) {
        return 0;
    }
    return FromQColor(QColorDialog::customColor(index));
}

void CColorDialog::SetCustomColor(int index, COLORREF color)
{
    if (index >= 0 && index < kCustomColorCount) {
        QColorDialog::setCustomColor(index, ToQColor(color));
    }
}

void CColorDialog::OnOK()
{
    m_cc.rgbResult = GetCurrentColor();
    if (m_cc.lpCustColors) {
        for (int i = 0; i < kCustomColorCount; ++i) {
            m_cc.lpCustColors[i] = GetCustomColor(i);
        }
    }
    if (OnColorOK()) {
        return;
    }
    CDialog::OnOK();
}

BOOL CColorDialog::OnColorOK()
{
    return FALSE;
}
