// Straight line of one colour drawn into the bound image, both end points
// included (Bresenham along the longer axis). The colour (red in the low
// byte) goes in through the display level of each plane: a mono image
// takes the grey (largest + smallest channel) / 2. Pixels beyond the image
// are left out, so end points outside it clip the line.
#pragma once

#include "CImgOperation.h"
#include "LogFont.h"

class CImgDrawLine : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(CPoint from, CPoint to, COLORREF colour);

private:
    void DoMono(CPoint from, CPoint to, COLORREF colour);
    void DoColor(CPoint from, CPoint to, COLORREF colour);
    void DrawPixel(int x, int y, float v);
    void DrawPixel(int x, int y, float r, float g, float b);
    template <typename F>
    void Raster(CPoint from, CPoint to, F plot) const;
};
