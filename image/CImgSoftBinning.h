// The bound image becomes the block sums of a source of its size.
#pragma once

#include "CImgOperation.h"

class CImgSoftBinning : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Blocks of bx x by pixels are summed (in float, rows outer). The new
    // size is width / bx by height / by, rounded up with roundUp (the
    // blocks cut by the right and bottom edges then sum fewer pixels,
    // unscaled) and down otherwise. With level, each plane's level is
    // multiplied by bx * by so the picture keeps its look. The bound image
    // loses its reference points and centre. src may be the bound image.
    // Returns 1, or 0 (nothing changed) for a block size below 1, a source
    // of another size, an empty result or a failed resize.
    int Do(int bx, int by, int roundUp, int level, COmbImage* src, int progress);
};
