// The bound image takes a new canvas: a source of its shape placed at one of
// nine anchors without scaling, the uncovered pixels filled.
#pragma once

#include "CImgOperation.h"

class CImgResize : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // The bound image (of src's width, height and planes; src may be the
    // bound image) becomes width x height. anchor: columns by anchor % 3
    // (left, centre, right), rows by anchor / 3 (top, middle, bottom); any
    // value outside 0 .. 8 is the top left. A centred source starts at
    // (new - old) / 2 truncated toward zero, so a larger canvas gets the
    // smaller margin on the left and top and a smaller one cuts less there.
    // Uncovered pixels of plane p take the display value fill[p] through
    // the bound image's level of plane 0 (for every plane). The reference
    // points are cleared. Progress one step per filled and per copied row.
    // Returns 1, or 0 with nothing changed for a size below 1, no fill
    // values, a missing or mismatched source or a failed resize.
    int Do(int width, int height, int anchor, const float* fill, COmbImage* src, int progress);
};
