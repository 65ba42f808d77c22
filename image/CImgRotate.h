// Operations that move pixels without changing their values (the negative
// aside). src is read, the bound image written; a source that is the bound
// image itself is read from a copy.
//   CImgFlip    upside down (0) or left to right (1); any other direction
//               copies the source.
//   CImgInvert  the negative within the display levels: each plane's level
//               minimum and maximum exchange places.
//   CImgRotate  rotation by an angle about the centre (optionally enlarging
//               the image to hold the rotated corners), quarter turns and
//               a half turn; the reference points are cleared.
//   CImgScroll  cyclic shift of the rows (direction 0: a positive amount
//               moves the picture up) or of the columns (a positive amount
//               moves it right); the reference points are cleared.
// Flip, invert and scroll need a source of the bound image's shape and
// otherwise change nothing.
#pragma once

#include "CImgOperation.h"

class CImgFlip : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(int direction, COmbImage* src, int progress);
};

class CImgInvert : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(COmbImage* src, CRect* area, int progress);
};

class CImgRotate : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // angle in degrees; fill one raw value per plane for what no source
    // pixel covers (null: 0); expand grows the bound image to the rotated
    // bounding box. An angle of 0 copies the source (size and pixels).
    // 1, or 0 when the planes differ or the size cannot be changed.
    int Do(double angle, double* fill, COmbImage* src, int expand, int progress);
    // Quarter turn as displayed: direction 0 counter-clockwise, any other
    // clockwise. The bound image takes the turned size and src's levels.
    int Do90(int direction, COmbImage* src, int progress);
    // Half turn; the bound image takes src's size when it differs.
    void Do180(COmbImage* src, int progress);
};

class CImgScroll : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(int amount, int direction, COmbImage* src, int progress);
};
