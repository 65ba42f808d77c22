// Text rasteriser of the window-system layer for the image library: Qt's
// painter on an offscreen image. Needs a QGuiApplication (or a
// QApplication); without one Render fails.
#pragma once

#include "CTextRasteriser.h"

class CQtTextRasteriser : public CTextRasteriser {
public:
    bool Render(const LOGFONT& font, const std::string& text, TextBitmap& out) override;
};
