// Quiet sky cells: the standard deviation of plane 0 over square cells of
// an area of the bound image, reported as the median over the cells or as
// the first cell that stays within a limit.
#pragma once

#include "CImgOperation.h"

#include <vector>

// One cell of the grid.
struct CSkySelectCell {
    int x = 0;  // top-left pixel
    int y = 0;
    int width = 0;
    int height = 0;
    double median = 0.0;  // of plane 0 over the cell
    double sd = 0.0;      // standard deviation of plane 0 over the cell
};

class CImgSkySelect : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // The cells: cellSize squares laid row by row from the area's top-left
    // corner, those of the last column and row cut at the area's edge.
    // area null is the whole image, else it is clamped to the image.
    // Progress "スカイ中央値計算中...", one step per cell.

    // *result := the median (element n / 2) of the cells' deviations.
    // Returns 1, or 0 with *result untouched for a cell size below 1, an
    // empty area or an image without pixels.
    int CalcStddevMedian(int cellSize, CRect* area, double* result, int progress);
    // 1 and *cell := the first cell in grid order whose deviation is at most
    // limit; 0 with *cell untouched when none qualifies or for the refused
    // arguments above.
    int Do(int cellSize, CRect* area, double limit, CRect* cell, int progress);

private:
    // The measured cells; empty when the arguments are refused.
    std::vector<CSkySelectCell> Measure(int cellSize, CRect* area, int progress);
};
