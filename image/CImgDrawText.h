// Text laid into an image. The text is rendered by a rasteriser of the
// window-system layer (CTextRasteriser), at twice the font size when
// anti-aliased, so that each image pixel is covered in quarter steps.
// Within the text's box every pixel gets, on the display scale of its
// plane, d * (1 - coverage) + c * coverage, c being the colour's channel
// (a mono image: the grey (largest + smallest channel) / 2); the box is
// cut at the image's edges.
#pragma once

#include "CImgOperation.h"
#include "CString.h"
#include "CTextRasteriser.h"
#include "LogFont.h"

class CImgDrawText : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // The bound image becomes src with the text at pt (its top-left
    // corner). 1 when done; 0 when there is no rasteriser, the text cannot
    // be rendered, or src is not a float image.
    int Do(COmbImage* src, CPoint pt, const CString& text, LOGFONT* font, COLORREF colour, int antiAlias,
           CTextRasteriser& rasteriser);
    // The same through the rasteriser set for the process.
    int Do(COmbImage* src, CPoint pt, const CString& text, LOGFONT* font, COLORREF colour, int antiAlias);

    // The rasteriser the short form uses (the window-system layer sets it
    // at start-up; null: none).
    static void SetTextRasteriser(CTextRasteriser* rasteriser);
    static CTextRasteriser* GetTextRasteriser();

    // The coverage (0 .. 1) of each image pixel by the text of a bitmap
    // rendered at scale f (1 or 2): bitmap width / f x height / f values.
    static std::vector<float> Coverage(const TextBitmap& bitmap, int f, int& width, int& height);
};
