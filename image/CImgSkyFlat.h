// Smooth model of the sky background: the image is cut into square cells,
// each cell takes the median of its pixels, cells disturbed by bright
// objects take the medians of their nearest quiet neighbours, and the cell
// mosaic is smoothed with a Gaussian of deviation 5.
#pragma once

#include "CImgOperation.h"

// One cell of the grid.
struct CSkyCell {
    int x = 0;  // top-left pixel
    int y = 0;
    int width = 0;
    int height = 0;
    double median = 0.0;  // of the source pixels in the cell (plane 0)
    double sd = 0.0;      // their standard deviation
    int value = 0;        // sky value given to the cell; 0 = none
    int filled = 0;       // 1 when the value came from neighbours
};

class CImgSkyFlat : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // The bound image (of src's width, height and planes; src may be the
    // bound image) becomes the sky model of plane 0 of src:
    // - cells of cellSize pixels from (0, 0), those of the last column and
    //   row cut at the image edge;
    // - a cell is quiet when its deviation is strictly below 5 times the
    //   median deviation of all cells; a quiet cell's value is its median
    //   truncated toward zero (a value of 0 counts as none);
    // - each other cell, in grid order, takes the mean of the medians of
    //   the first cell with a value of its own found along its row and its
    //   column in each of the four directions, truncated (no cell found:
    //   it stays 0);
    // - plane 0 is painted with the cell values, then every plane is
    //   smoothed by a Gaussian of deviation 5 (always with progress).
    // Progress "スカイ中央値計算中..." and "スカイフラット作成中...", one
    // step per cell. Returns 1, or 0 with nothing changed for a cell size
    // below 1 or a missing or mismatched source.
    int Do(int cellSize, COmbImage* src, int progress);
};
