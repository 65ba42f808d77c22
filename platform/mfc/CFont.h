// A font object as the system's dialogs make them: from a font record
// (LOGFONT) and set on controls with CWnd::SetFont. A face that the desktop
// does not have is replaced by one of its fonts: a fixed-pitch face of the
// system's own ("ＭＳ ゴシック", "ＭＳ 明朝", "MS Gothic", "MS Mincho"),
// or any face asked for with fixed pitch (FIXED_PITCH or FF_MODERN), by a
// fixed-pitch font (IPAGothic where installed, for its Japanese glyphs,
// else the desktop's fixed font); any other face by the desktop's default.
#pragma once

#include "LogFont.h"
#include "Win32Types.h"

#include <memory>

class QFont;
class QPaintDevice;

class CFont {
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // A negative height is the character height in pixels, a positive one
    // the cell height; 0 takes the desktop's size. The width is not used
    // (the face's own proportions hold). FALSE when a font exists already.
    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL DeleteObject();
    BOOL IsCreated() const { return m_pFont != nullptr; }
    // The record the font was made from, its face and height as made (the
    // face the desktop gave, the height as a negative character height).
    int GetLogFont(LOGFONT* font) const;

    // For the framework: the Qt font, null before CreateFontIndirect.
    const QFont* GetQFont() const { return m_pFont.get(); }
    // A font object that describes a Qt font (a control's own font).
    void Attach(const QFont& font);

private:
    std::unique_ptr<QFont> m_pFont;
};

// The Qt font of a font record, with the face replaced as above. A positive
// (cell) height is measured on the device (the screen when null).
QFont QFontFromLogFont(const LOGFONT& font, QPaintDevice* device = nullptr);
// Whether a record asks for a fixed-pitch face.
bool IsFixedPitchRequest(const LOGFONT& font);
