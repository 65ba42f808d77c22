#include "CImgSkyFlat.h"

#include "CImgFilterBlur.h"
#include "CImgPixelInfo.h"
#include "ImgStrings.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double kLimitFactor = 5.0;
constexpr double kSmoothSigma = 5.0;

// Cells of size cell along an axis of n pixels: the last one is cut at the
// edge.
int CellCount(int n, int cell)
{
    return static_cast<int>((static_cast<long long>(n) + cell - 1) / cell);
}

}  // namespace

int CImgSkyFlat::Do(int cellSize, COmbImage* src, int progress)
{
    COmbImage& dst = image_;
    if (cellSize < 1 || !src || src->IsEmpty() || dst.IsEmpty() || src->GetBitsPixel() != -32 ||
        dst.GetBitsPixel() != -32 || src->GetWidth() != dst.GetWidth() || src->GetHeight() != dst.GetHeight() ||
        src->GetPlanes() != dst.GetPlanes()) {
        return 0;
    }
    const int width = dst.GetWidth();
    const int height = dst.GetHeight();
    const int columns = CellCount(width, cellSize);
    const int rows = CellCount(height, cellSize);
    std::vector<CSkyCell> cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    auto at = [&](int column, int row) -> CSkyCell& {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(column)];
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            CSkyCell& c = at(column, row);
            c.x = column * cellSize;
            c.y = row * cellSize;
            c.width = std::min(cellSize, width - c.x);
            c.height = std::min(cellSize, height - c.y);
        }
    }
    const int n = static_cast<int>(cells.size());

    // Statistics of plane 0 of every cell.
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_SKY_MEDIAN), n);
    CImgPixelInfo info(*src);
    std::vector<double> deviations;
    deviations.reserve(cells.size());
    for (CSkyCell& c : cells) {
        double mx[3], mn[3], mean[3], sd[3], median[3];
        info.Calc(CRect(c.x, c.y, c.x + c.width, c.y + c.height), mx, mn, mean, sd, median);
        c.median = median[0];
        c.sd = sd[0];
        deviations.push_back(c.sd);
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();

    // Quiet cells keep their medians.
    const double limit = kLimitFactor * MedianOf(deviations);
    for (CSkyCell& c : cells) {
        c.value = c.sd < limit ? display_policy::TruncToInt(c.median) : 0;
    }

    // The others take the medians of the nearest cells with a value of
    // their own along the four directions.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            CSkyCell& c = at(column, row);
            if (c.value != 0) {
                continue;
            }
            double sum = 0.0;
            int found = 0;
            auto search = [&](int dc, int dr) {
                for (int cc = column + dc, rr = row + dr; cc >= 0 && cc < columns && rr >= 0 && rr < rows;
                     cc += dc, rr += dr) {
                    const CSkyCell& o = at(cc, rr);
                    if (o.value != 0 && o.filled == 0) {
                        sum += o.median;
                        ++found;
                        return;
                    }
                }
            };
            search(1, 0);
            search(-1, 0);
            search(0, 1);
            search(0, -1);
            if (found > 0) {
                c.value = display_policy::TruncToInt(sum / found);
                c.filled = 1;
            }
        }
    }

    // Paint plane 0 with the cell values.
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_SKY_FLAT), n);
    for (const CSkyCell& c : cells) {
        const float v = static_cast<float>(c.value);
        for (int y = c.y; y < c.y + c.height; ++y) {
            float* row = dst.GetPixelAdr(0, y, 0);
            std::fill(row + c.x, row + c.x + c.width, v);
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();

    // Smooth the mosaic.
    COmbImage mosaic(dst);
    CImgFilterBlur(dst).GaussianFilter(kSmoothSigma, &mosaic, nullptr, 1);
    return 1;
}
