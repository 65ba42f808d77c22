/*
 * Hashes an image's size and float bits into 64 bits and keeps such hashes in FITS header cards.
 * The constructor mixes in the size, and AddRow goes on from the sum the row before left, so rows
 * must come in order, each once. The public setters and getters pick the card's key; SetSum and
 * GetSum do the work and must agree on the form, 16 hexadecimal digits.
 */
#include "ImageValueSum.h"

#include "CFitsHeader.h"
#include "COmbImage.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSourceSumKey = "SRCSUM";

// One step of the hash: a word mixed in, every bit of it reaching every
// bit of the sum within a few steps.
std::uint64_t Mix(std::uint64_t sum, std::uint64_t word)
{
    // The multiplier is odd, so the step can be undone: different words mixed into the same sum
    // never give equal results. Multiplying carries a change to higher bits only; the shift below
    // brings it back down.
    sum = (sum ^ word) * 0x9E3779B97F4A7C15ull;
    return sum ^ (sum >> 29);
}

}  // namespace

ImageValueSum::ImageValueSum(int width, int height) : m_width(width), m_sum(0x6A09E667F3BCC909ull)
{
    m_sum = Mix(m_sum, static_cast<std::uint32_t>(width));
    m_sum = Mix(m_sum, static_cast<std::uint32_t>(height));
}

void ImageValueSum::AddRow(const float* row)
{
    // Two values a word (their bits; an odd last one alone).
    const std::size_t n = static_cast<std::size_t>(m_width);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        std::uint64_t word = 0;
        // Bits are hashed, not numbers, so 0.0 and -0.0 count as different. A width of 5 gives two
        // full words and one of 32 bits.
        std::memcpy(&word, row + i, sizeof word);
        m_sum = Mix(m_sum, word);
    }
    if (i < n) {
        std::uint32_t last = 0;
        std::memcpy(&last, row + i, sizeof last);
        m_sum = Mix(m_sum, last);
    }
}

std::uint64_t ImageValueSumOf(const COmbImage& image)
{
    ImageValueSum sum(image.GetWidth(), image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y) {
        sum.AddRow(image.GetPixelAdr(0, y, 0));
    }
    return sum.Value();
}

namespace {

void SetSum(CFitsHeader* header, const char* key, const char* comment, bool known, std::uint64_t sum)
{
    const int at = header->Find(key);
    // An old card must go when the sum is unknown, or a later reader would compare against a stale
    // value.
    if (!known) {
        if (at >= 0) {
            header->DeleteAt(at);
        }
        return;
    }
    char card[96];
    std::snprintf(card, sizeof card, "%-8s= '%016" PRIX64 "'   / %s", key, sum, comment);
    if (at >= 0) {
        header->SetAt(at, card);
    } else {
        header->Add(card);
    }
}

bool GetSum(const CFitsHeader& header, const char* key, std::uint64_t* sum)
{
    CString text;
    if (!header.GetHeaderString(key, text)) {
        return false;
    }
    const std::string value = text.str();
    // strtoull alone would also take a sign, leading blanks or fewer digits. On failure *sum is
    // left untouched.
    if (value.size() != 16 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    *sum = static_cast<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 16));
    return true;
}

const char* KeyOf(RecordedFile file)
{
    return file == RecordedFile::kMask ? "MASKSUM" : "FLATSUM";
}

}  // namespace

void SetSourceSum(CFitsHeader* header, bool known, std::uint64_t sum)
{
    SetSum(header, kSourceSumKey, "sum of the values of the image masked", known, sum);
}

bool GetSourceSum(const CFitsHeader& header, std::uint64_t* sum)
{
    return GetSum(header, kSourceSumKey, sum);
}

void SetRecordedSum(CFitsHeader* header, RecordedFile file, bool known, std::uint64_t sum)
{
    SetSum(header, KeyOf(file),
           file == RecordedFile::kMask ? "sum of the values of Temp/mask.fts" : "sum of the values of Temp/skyflat.fts",
           known, sum);
}

bool GetRecordedSum(const CFitsHeader& header, RecordedFile file, std::uint64_t* sum)
{
    return GetSum(header, KeyOf(file), sum);
}
