// The bound image becomes a rectangle cut out of a source.
#pragma once

#include "CImgOperation.h"

class CImgCrop : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // rect is in the source's coordinates and must be non-empty and lie
    // inside the source. The bound image takes the rectangle's size and the
    // source's planes, loses its reference points and centre, and keeps its
    // levels. src may be the bound image. Returns 1, or 0 (nothing changed)
    // for a bad rectangle or source or when the resize fails.
    int Do(CRect rect, COmbImage* src, int progress);
};
