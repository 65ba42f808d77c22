// Whether an image's values are still those a step saw: a 64-bit hash of
// its size and of the bits of its first plane's floats, row by row, taken
// where the project's images are read for work.
//
// The mask step records, in each masked image's FITS header (the card
// SRCSUM), the sum of the image it was made of as that image was read from
// its file; the second search, which reads the images again beside the
// masked images, compares it with the sum of what it reads. An image
// written over, replaced or changed in between is so told from the one the
// masked image holds. A masked image without the card (made before the
// card was written, or from images that were changed in memory after their
// read) is compared with nothing. The star mask and the sky flat are
// recorded alike (SetRecordedSum). No Qt.
#pragma once

#include <cstdint>

class CFitsHeader;
class COmbImage;

class ImageValueSum {
public:
    ImageValueSum(int width, int height);
    // The next row of width values, from the top.
    void AddRow(const float* row);
    std::uint64_t Value() const { return m_sum; }

private:
    int m_width;
    std::uint64_t m_sum;
};

// The sum of the first plane of a 32-bit float image.
std::uint64_t ImageValueSumOf(const COmbImage& image);

// The sum of the image a masked image was made of, in the masked image's
// header: written (replacing an earlier one; without known, an earlier one
// is removed) and read back.
void SetSourceSum(CFitsHeader* header, bool known, std::uint64_t sum);
bool GetSourceSum(const CFitsHeader& header, std::uint64_t* sum);

// The sums of the star mask (Temp/mask.fts, card MASKSUM) and of the sky
// flat it was made with (Temp/skyflat.fts, card FLATSUM), as the files
// were written, in the same way: the mask step records them in every
// masked image, and the second search, which reads both files again,
// compares them with what it reads. A masked image without them is
// compared with nothing.
enum class RecordedFile { kMask, kSkyFlat };
void SetRecordedSum(CFitsHeader* header, RecordedFile file, bool known, std::uint64_t sum);
bool GetRecordedSum(const CFitsHeader& header, RecordedFile file, std::uint64_t* sum);
