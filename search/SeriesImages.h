// The project's images as the second search reads them beside the masked
// images: only the rectangles a measurement reads and bands of rows, each
// read from its file when it is wanted. A plain FITS file is read a
// rectangle at a time (CFitsPartReader: its header read once, shared by
// every thread), the same floats, bit for bit, as the read of the whole
// image gives. The first images of the list, up to a quarter of the files
// the process may have open, are held open for the whole search; the
// others are opened again for each read, so that a series of any length
// reads under any limit of open files. An image that must be
// worked on whole first (levelled one by one, as the mask step levels them
// when the project says so) or that is not such a file is kept in memory
// instead, as compactly as its values allow (CompactPlane).
//
// Every read makes sure, through the open file, that it read the image
// that was opened, as it was then: a file whose values changed since
// (written in place, truncated, replaced), or that was removed, fails the
// read (and so does a read that finds values which the file did not hold
// when it was opened); where only the file's metadata moved, its values
// are compared by their sum first (CompactPlane.h, CompareByValues).
// Unchanged looks at the files' names as well, once the reads are done. The first failure
// is kept, with the image and why, for the caller to tell the user;
// nothing shows a message here. No Qt.
#pragma once

#include "CString.h"
#include "CompactPlane.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CFitsPartReader;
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

// Gives the blocks the process has freed back to the system, between the
// parts of the reading: the C library keeps what each thread freed (and
// what the steps before the second search freed), and the images' values
// read next fill only part of it; the rest would stay with the process
// through the search.
void GiveBackFreeMemory();

class SeriesImages {
public:
    SeriesImages();
    ~SeriesImages();
    SeriesImages(const SeriesImages&) = delete;
    SeriesImages& operator=(const SeriesImages&) = delete;

    // Starts an empty series of n images (closing the files of the last).
    void Reset(std::size_t n);
    // Image i, read from path, is kept in memory, with plane 0 of image;
    // sum is the sum of its values as read (ImageValueSum).
    void Keep(std::size_t i, const CString& path, const COmbImage& image, std::uint64_t sum);
    // Image i is read from path when wanted: a plain FITS file is held
    // open, any other file is read and kept in memory now. Its values are
    // looked at once, row by row, for their kind and their sum. 0 when it
    // cannot be read (kept as the failure).
    int Open(std::size_t i, const CString& path);
    // Opens every image of paths that Keep has not taken, on the pool's
    // threads; this thread shows the progress. 1 when all were read; 0
    // when not (the failure of the first in list order is kept).
    int OpenAll(const std::vector<CString>& paths, CWorkPool& pool);

    std::size_t Count() const { return m_images.size(); }
    // Of the first image; every image is this size (Sized).
    int Width() const { return m_images.empty() ? 0 : m_images.front().width; }
    int Height() const { return m_images.empty() ? 0 : m_images.front().height; }
    int Width(std::size_t i) const { return m_images[i].width; }
    int Height(std::size_t i) const { return m_images[i].height; }
    bool Sized() const;
    // Every value of image i is a whole number of 0 to 65535 (IsWord); its
    // reads check that each still is.
    bool WholeNumbers(std::size_t i) const { return m_images[i].wholeNumbers; }
    // The sum of image i's values (ImageValueSum) as opened or kept.
    std::uint64_t ValueSum(std::size_t i) const { return m_images[i].sum; }
    const CString& Path(std::size_t i) const { return m_images[i].path; }

    // Rows [top, bottom) of image i, every column, into out (row by row;
    // resized). False when the file cannot be read as it was opened.
    bool ReadRows(std::size_t i, int top, int bottom, std::vector<float>* out) const;
    // The rectangle [left, right) x [top, bottom) of image i, cut to the
    // image, into window. False when the file cannot be read as it was
    // opened.
    bool Read(std::size_t i, int left, int top, int right, int bottom, ImageWindow* window) const;
    // Rows [top, bottom) of image i, cut to the image, as an image of plane
    // 0 as the whole image's read gives it (a FITS file's own scaling
    // folded in). False when they cannot be read as the file was opened.
    bool ReadRows(std::size_t i, int top, int bottom, COmbImage* rows) const;

    // Whether every file held open is still the one opened, as it was
    // then, and its name still leads to it (a read only looks through the
    // open file): false, with the first failure kept, when one is not.
    // After the last read, what was read is then what was opened.
    bool Unchanged() const;

    // The first read that failed: the image and the reader's FileioResult
    // code (FIO_CHANGED for a file that is no longer the one opened);
    // code FIO_OK when none has.
    struct Failure {
        std::size_t image = 0;
        int code = 0;
    };
    Failure FirstFailure() const;
    // Keeps a failure of image i unless an earlier one is kept (also for
    // what the caller finds wrong with an image).
    void Fail(std::size_t i, int code) const;

    // Tests: called before every read of a file held open (Open's own and
    // the later ones) with the image; a code other than FIO_OK fails that
    // read with it. Null: none.
    static void SetReadHook(std::function<int(std::size_t image)> hook);

private:
    struct Image {
        int width = 0;
        int height = 0;
        bool wholeNumbers = true;
        std::uint64_t sum = 0;
        // The scaling a read of the whole image leaves with it.
        double scale = 1.0;
        double zero = 0.0;
        CString path;
        std::unique_ptr<CFitsPartReader> file;  // held open
        bool inMemory = false;                  // else kept in plane
        CompactPlane plane;
    };
    // Open without keeping the failure: a FileioResult code.
    int OpenImage(std::size_t i, const CString& path);
    // The rectangle, which lies in image i, into out: a FileioResult code.
    int ReadArea(std::size_t i, int left, int top, int right, int bottom, float* out) const;

    std::vector<Image> m_images;
    std::size_t m_held = 0;  // images held open: those before this index
    mutable std::mutex m_failureMutex;
    mutable Failure m_failure;
};
