/*
 * Shows Qt's font chooser as a child widget of a framework dialog and converts between font
 * records and Qt fonts. DoModal picks the template, OnInitDialog builds the chooser into it, and
 * OnOK reads the choice back before the dialog ends. m_pChooser is set only between those steps;
 * while it is null, reading gives the stored record and setting does nothing.
 */
#include "CFontDialog.h"

#include "DialogTemplate.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr UINT IDD_FONT_DIALOG = 0x7FF0;

const DialogItemTemplate kItems[] = {
    {IDC_FONT_CHOOSER, DialogItemKind::Static, "", WS_VISIBLE, 4, 4, 260, 180},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 158, 190, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 212, 190, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_FONT_DIALOG, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 268, 210, "ﾌｫﾝﾄ",
     kItems},
};
// Runs during static initialisation, so the built-in template is registered before a dialog is
// made in main.
const CDialogTemplateRegistration registration(kTemplates);

QFont ToQFont(const LOGFONT& lf)
{
    QFont font;
    if (lf.lfFaceName[0]) {
        font.setFamily(QString::fromUtf8(lf.lfFaceName));
    }
    if (lf.lfHeight != 0) {
        // The sign is dropped: heights of -16 and 16 both become 16 pixels, without the cell
        // measuring of QFontFromLogFont.
        font.setPixelSize(std::abs(lf.lfHeight));
    }
    if (lf.lfWeight > 0) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(lf.lfWeight, 100, 900)));
    }
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    return font;
}

// The face name cut to the record's size without splitting a character.
void CopyFaceName(const QString& family, LOGFONT* lf)
{
    const QByteArray bytes = family.toUtf8();
    // Here n is the index of the first byte left out. If that is the third byte of a three-byte
    // character, the loop steps back twice, to the character's first byte, and the whole character
    // is dropped.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), LF_FACESIZE - 1);
    while (n > 0 && n < static_cast<std::size_t>(bytes.size()) &&
           (static_cast<unsigned char>(bytes[static_cast<int>(n)]) & 0xC0) == 0x80) {
        --n;
    }
    std::memcpy(lf->lfFaceName, bytes.constData(), n);
    lf->lfFaceName[n] = '\0';
}

void FromQFont(const QFont& font, bool effects, LOGFONT* lf)
{
    CopyFaceName(font.family(), lf);
    // A font set in points has no pixel size and is converted at 96 dots per inch: 9 points give 9
    // * 96 / 72 = 12 pixels.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize()
                                            : static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    lf->lfHeight = -pixels;
    lf->lfWeight = static_cast<LONG>(font.weight());
    lf->lfItalic = font.italic() ? 1 : 0;
    if (effects) {
        lf->lfUnderline = font.underline() ? 1 : 0;
        lf->lfStrikeOut = font.strikeOut() ? 1 : 0;
    }
}

}  // namespace

CFontDialog::CFontDialog(LOGFONT* initial, DWORD flags, CDC* printerDC, CWnd* parent)
    : CDialog(IDD_FONT_DIALOG, parent)
{
    (void)printerDC;
    if (initial) {
        m_lf = *initial;
    }
    m_cf.Flags = flags;
    // The caller's record is kept by pointer and written on OK, so it must outlive the dialog.
    m_cf.lpLogFont = initial ? initial : &m_lf;
}

CFontDialog::~CFontDialog()
{
    DestroyWindow();
}

int CFontDialog::DoModal()
{
    m_nIDTemplate =
        (m_cf.Flags & CF_ENABLETEMPLATE) && m_cf.nTemplateId != 0 ? m_cf.nTemplateId : IDD_FONT_DIALOG;
    const int result = CDialog::DoModal();
    m_pChooser = nullptr;
    return result;
}

BOOL CFontDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pChooser = nullptr;
    if (!GetWidget()) {
        return TRUE;
    }
    auto* chooser = new QFontDialog(GetWidget());
    // QFontDialog is a window of its own by default; as a plain widget it stays inside the dialog.
    // Its own buttons are left out because the template has OK and Cancel.
    chooser->setWindowFlags(Qt::Widget);
    chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    if (CWnd* place = GetDlgItem(IDC_FONT_CHOOSER); place && place->GetWidget()) {
        chooser->setGeometry(place->GetWidget()->geometry());
        place->ShowWindow(SW_HIDE);
    }
    if ((m_cf.Flags & CF_INITTOLOGFONTSTRUCT) && m_cf.lpLogFont) {
        chooser->setCurrentFont(ToQFont(*m_cf.lpLogFont));
    }
    if (!(m_cf.Flags & CF_EFFECTS)) {
        for (QCheckBox* box : chooser->findChildren<QCheckBox*>()) {
            if (auto* group = qobject_cast<QGroupBox*>(box->parentWidget())) {
                group->hide();
            }
            box->hide();
        }
    }
    chooser->show();
    m_pChooser = chooser;
    return TRUE;
}

void CFontDialog::GetCurrentFont(LOGFONT* font) const
{
    if (!font) {
        return;
    }
    *font = m_cf.lpLogFont ? *m_cf.lpLogFont : m_lf;
    if (m_pChooser) {
        // Laid over a copy of the record, so fields the chooser does not cover, such as the
        // character set, keep their values.
        FromQFont(m_pChooser->currentFont(), ShowsEffects() != FALSE, font);
    }
}

void CFontDialog::SetCurrentFont(const LOGFONT& font)
{
    if (m_pChooser) {
        m_pChooser->setCurrentFont(ToQFont(font));
    }
}

void CFontDialog::OnOK()
{
    LOGFONT chosen;
    // Read before CDialog::OnOK, while the chooser is still there to ask.
    GetCurrentFont(&chosen);
    m_lf = chosen;
    if (m_cf.lpLogFont && m_cf.lpLogFont != &m_lf) {
        *m_cf.lpLogFont = chosen;
    }
    CDialog::OnOK();
}
