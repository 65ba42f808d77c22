/*
 * Turns font records into Qt fonts and back. QFontFromLogFont settles the face first, then the
 * size, since a cell height can be measured only on the face that will be drawn.
 * CreateFontIndirect keeps the result in m_pFont, the one piece of state of a font object, which
 * is null until a font is made or attached. GetLogFont reads the record back from that Qt font,
 * not from the record that was passed in.
 */
#include "CFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>

#include <algorithm>
#include <cstring>

namespace {

// The system's fixed-pitch faces, which a Linux desktop does not have.
const char* const kFixedFaces[] = {"ＭＳ ゴシック", "ＭＳ 明朝", "MS Gothic", "MS Mincho", "ＭＳ Ｐゴシック"};

bool IsSystemFixedFace(const char* face)
{
    for (const char* f : kFixedFaces) {
        if (std::strcmp(face, f) == 0) {
            // The proportional "Ｐ" face is not fixed.
            return std::strstr(face, "Ｐ") == nullptr;
        }
    }
    return false;
}

bool HasFamily(const QString& family)
{
    return !family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString FixedFamily()
{
    if (HasFamily("IPAGothic")) {
        return "IPAGothic";
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

}  // namespace

bool IsFixedPitchRequest(const LOGFONT& font)
{
    // The low two bits hold the pitch and the high four the family, so each is masked out before
    // comparing; any one of the three signs is enough.
    return (font.lfPitchAndFamily & 0x03) == FIXED_PITCH || (font.lfPitchAndFamily & 0xF0) == FF_MODERN ||
           IsSystemFixedFace(font.lfFaceName);
}

QFont QFontFromLogFont(const LOGFONT& font, QPaintDevice* device)
{
    QFont f;
    const QString face = QString::fromUtf8(font.lfFaceName);
    const bool fixed = IsFixedPitchRequest(font);
    // A face that is installed wins even for a fixed-pitch request; a missing face that is not
    // fixed sets no family, which leaves Qt's default.
    if (HasFamily(face)) {
        f.setFamily(face);
    } else if (fixed && QGuiApplication::instance()) {
        f.setFamily(FixedFamily());
    }
    if (fixed) {
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    }
    if (font.lfHeight < 0) {
        f.setPixelSize(std::max<LONG>(1, -font.lfHeight));
    } else if (font.lfHeight > 0) {
        // A cell height: the character height is what is left after the
        // face's own leading.
        f.setPixelSize(std::max<LONG>(1, font.lfHeight));
        const int cell = device ? QFontMetrics(f, device).height() : QFontMetrics(f).height();
        if (cell > font.lfHeight) {
            // Scales by the measured ratio: for a cell height of 20 whose trial font measures 25,
            // the pixel size becomes 20 * 20 / 25 = 16. The lower bound of 1 is there because Qt
            // refuses a pixel size of 0.
            f.setPixelSize(std::max<LONG>(1, font.lfHeight * font.lfHeight / cell));
        }
    }
    if (font.lfWeight > 0) {
        f.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(font.lfWeight, 100, 900)));
    }
    f.setItalic(font.lfItalic != 0);
    f.setUnderline(font.lfUnderline != 0);
    f.setStrikeOut(font.lfStrikeOut != 0);
    return f;
}

CFont::CFont() = default;
CFont::~CFont() = default;

BOOL CFont::CreateFontIndirect(const LOGFONT* font)
{
    // An existing font is kept, so DeleteObject must come before a second creation; Attach, in
    // contrast, replaces it.
    if (m_pFont || !font) {
        return FALSE;
    }
    m_pFont = std::make_unique<QFont>(QFontFromLogFont(*font));
    return TRUE;
}

BOOL CFont::DeleteObject()
{
    if (!m_pFont) {
        return FALSE;
    }
    m_pFont.reset();
    return TRUE;
}

void CFont::Attach(const QFont& font)
{
    m_pFont = std::make_unique<QFont>(font);
}

int CFont::GetLogFont(LOGFONT* font) const
{
    if (!m_pFont || !font) {
        return 0;
    }
    *font = LOGFONT{};
    const QFontInfo info(*m_pFont);
    const QFontMetrics metrics(*m_pFont);
    // pixelSize() is -1 for a font set in points, so the resolved size from QFontInfo stands in.
    font->lfHeight = -(m_pFont->pixelSize() > 0 ? m_pFont->pixelSize() : info.pixelSize());
    font->lfWidth = metrics.averageCharWidth();
    font->lfWeight = m_pFont->weight();
    font->lfItalic = m_pFont->italic() ? 1 : 0;
    font->lfUnderline = m_pFont->underline() ? 1 : 0;
    font->lfStrikeOut = m_pFont->strikeOut() ? 1 : 0;
    font->lfCharSet = DEFAULT_CHARSET;
    // A face whose narrow and wide Latin letters are equally wide counts as
    // fixed (a Japanese face with full-width kana and kanji is).
    font->lfPitchAndFamily =
        metrics.horizontalAdvance(QChar('i')) == metrics.horizontalAdvance(QChar('W')) ? FIXED_PITCH : VARIABLE_PITCH;
    const QByteArray family = info.family().toUtf8();
    std::strncpy(font->lfFaceName, family.constData(), LF_FACESIZE - 1);
    return static_cast<int>(sizeof(LOGFONT));
}
