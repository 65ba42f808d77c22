// The project's images as the second search reads them beside the masked
// images: only the rectangles a measurement reads and bands of rows, each
// read from its file when it is wanted, a FITS file a rectangle at a time
// (the same floats, bit for bit, as the read of the whole image gives: the
// reader converts each value alone). An image that must be worked on whole
// first (levelled one by one, as the mask step levels them when the project
// says so) or that is not a FITS file is held whole instead, as compactly
// as its values allow (CompactPlane). No Qt.
#pragma once

#include "CString.h"
#include "CompactPlane.h"

#include <cstddef>
#include <vector>

class COmbImage;
class CWorkPool;

// Values of one image over a rectangle of its pixels, [left, right) x [top,
// bottom) of a width x height image: At and Shifted read as CompactPlane's
// do over the whole image, for reads whose pixels lie in the rectangle.
struct ImageWindow {
    int width = 0;  // of the whole image
    int height = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::vector<float> values;  // row by row

    bool Holds(int l, int t, int r, int b) const { return l >= left && t >= top && r <= right && b <= bottom; }
    float At(int x, int y) const
    {
        return values[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(right - left) +
                      static_cast<std::size_t>(x - left)];
    }
    // CompactPlane::Shifted of the whole image.
    float Shifted(int x, int y, double dx, double dy, int* outside, double* sx, double* sy) const;
};

class SeriesImages {
public:
    // Starts an empty series of n images.
    void Reset(std::size_t n);
    // Image i is held whole, with plane 0 of image.
    void Hold(std::size_t i, const COmbImage& image);
    // Image i is read from its file when wanted: a FITS file, else it is
    // read and held whole now (0 when it cannot be, quietly: *result says
    // why). The file's values are looked at once, row by row, for the
    // kind they need.
    int Open(std::size_t i, const CString& path, int* result);
    // Opens every image of paths that Hold has not taken, on the pool's
    // threads, quietly; this thread shows the progress and tells the user of
    // the first image that did not read. 1 when all were read; 0 when not.
    int OpenAll(const std::vector<CString>& paths, CWorkPool& pool);

    std::size_t Count() const { return m_images.size(); }
    // Of the first image; every image is this size (Sized).
    int Width() const { return m_images.empty() ? 0 : m_images.front().width; }
    int Height() const { return m_images.empty() ? 0 : m_images.front().height; }
    bool Sized() const;
    // Every value of image i is a whole number of 0 to 65535.
    bool Whole(std::size_t i) const { return m_images[i].whole; }

    // Rows [top, bottom) of image i, every column, into out (row by row;
    // resized). False when the file cannot be read any more.
    bool ReadRows(std::size_t i, int top, int bottom, std::vector<float>* out) const;
    // The rectangle [left, right) x [top, bottom) of image i, cut to the
    // image, into window. False when the file cannot be read any more.
    bool Read(std::size_t i, int left, int top, int right, int bottom, ImageWindow* window) const;
    // Rows [top, bottom) of image i, cut to the image, as an image of plane
    // 0 as the whole image's read gives it (a FITS file's own scaling
    // folded in). False when it cannot be read any more.
    bool ReadRows(std::size_t i, int top, int bottom, COmbImage* rows) const;

private:
    struct Image {
        int width = 0;
        int height = 0;
        bool whole = true;
        CString path;       // read from here when plane holds nothing
        CompactPlane plane;  // held whole
        bool held = false;
    };
    std::vector<Image> m_images;
};
