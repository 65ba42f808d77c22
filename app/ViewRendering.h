// The image at its display levels, written into a view's display bitmap
// (one bitmap pixel per image pixel, the bitmap as large as the image).
//
// Each plane's level (minimum mn, maximum mx, range r) turns a value v into
// 0 when v <= mn, 255 when v >= mx, else the integer part of
// (255 / r) * (v - mn), all in single precision; a NaN pixel gives 0 and a
// level of range 0 divides nothing. Images of fewer than 3 planes are grey
// (plane 0), images of 3 planes red, green and blue. By bitmap depth:
//   8 bits   grey: the level (grey palette); colour: the 3-3-2 index
//            (R >> 5) | ((G >> 5) << 3) | (B & 0xC0);
//   16 bits  5-5-5 with the fixed dither of CMemoryDIB::SetPixel16 (x, y
//            counted in the image from its top left);
//   24 bits  blue, green, red;
//   32 bits  blue, green, red (the fourth byte is left as it is).
#pragma once

#include "CRect.h"

class COmbImage;
class CMemoryDIB;

// The area (the whole bitmap when null) clipped to a bitmap of that size:
// left and top into 0 .. size - 1, right and bottom into 0 .. size.
CRect ClipRenderArea(const CRect* area, int width, int height);

// Renders rows top .. bottom - 1 and columns left .. right - 1 of an area
// already clipped. Nothing happens when the bitmap and the image differ in
// size or the bitmap is empty.
void RenderImageArea(const COmbImage& image, const CMemoryDIB& dib, const CRect& area);
