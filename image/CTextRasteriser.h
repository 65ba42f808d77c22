// Text rasterising for the image library, which draws no text itself: a
// window-system layer renders a string with a font into a two-valued
// bitmap and hands it to CImgDrawText.
#pragma once

#include "LogFont.h"

#include <string>
#include <vector>

// A rendered line of text: width x height cells, row by row, 1 where the
// text is drawn (white on black) and 0 elsewhere.
struct TextBitmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> ink;
};

class CTextRasteriser {
public:
    virtual ~CTextRasteriser() = default;
    // Renders text (UTF-8) as a single line with no prefix processing at
    // the top-left of a bitmap of its measured extent, without
    // anti-aliasing. false when no drawing surface or font can be made.
    virtual bool Render(const LOGFONT& font, const std::string& text, TextBitmap& out) = 0;
};
