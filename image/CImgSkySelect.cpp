#include "CImgSkySelect.h"

#include "CImgPixelInfo.h"
#include "ImgStrings.h"

#include <algorithm>

std::vector<CSkySelectCell> CImgSkySelect::Measure(int cellSize, CRect* area, int progress)
{
    std::vector<CSkySelectCell> cells;
    COmbImage& img = image_;
    if (cellSize < 1 || img.IsEmpty() || img.GetBitsPixel() != -32) {
        return cells;
    }
    const ImgArea a = ClampArea(img, area);
    if (a.IsEmpty()) {
        return cells;
    }
    const int columns = static_cast<int>((static_cast<long long>(a.Width()) + cellSize - 1) / cellSize);
    const int rows = static_cast<int>((static_cast<long long>(a.Height()) + cellSize - 1) / cellSize);
    cells.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    img.ShowProgressInit(progress, static_cast<int>(IDS_IMG_SKY_MEDIAN), static_cast<int>(cells.size()));
    CImgPixelInfo info(img);
    std::size_t i = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            CSkySelectCell& c = cells[i++];
            c.x = a.left + column * cellSize;
            c.y = a.top + row * cellSize;
            c.width = std::min(cellSize, a.right - c.x);
            c.height = std::min(cellSize, a.bottom - c.y);
            double mx[3], mn[3], mean[3], sd[3], median[3];
            info.Calc(CRect(c.x, c.y, c.x + c.width, c.y + c.height), mx, mn, mean, sd, median);
            c.median = median[0];
            c.sd = sd[0];
            img.ShowProgress(1);
        }
    }
    img.ShowProgressEnd();
    return cells;
}

int CImgSkySelect::CalcStddevMedian(int cellSize, CRect* area, double* result, int progress)
{
    if (!result) {
        return 0;
    }
    const std::vector<CSkySelectCell> cells = Measure(cellSize, area, progress);
    if (cells.empty()) {
        return 0;
    }
    std::vector<double> deviations;
    deviations.reserve(cells.size());
    for (const CSkySelectCell& c : cells) {
        deviations.push_back(c.sd);
    }
    *result = MedianOf(deviations);
    return 1;
}

int CImgSkySelect::Do(int cellSize, CRect* area, double limit, CRect* cell, int progress)
{
    if (!cell) {
        return 0;
    }
    for (const CSkySelectCell& c : Measure(cellSize, area, progress)) {
        if (c.sd <= limit) {
            *cell = CRect(c.x, c.y, c.x + c.width, c.y + c.height);
            return 1;
        }
    }
    return 0;
}
