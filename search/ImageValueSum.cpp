#include "ImageValueSum.h"

#include "CFitsHeader.h"
#include "COmbImage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <zlib.h>

namespace {

constexpr const char* kSourceSumKey = "SRCSUM";

std::uint32_t Crc(std::uint32_t sum, const void* bytes, std::size_t count)
{
    return static_cast<std::uint32_t>(crc32_z(sum, static_cast<const Bytef*>(bytes), count));
}

}  // namespace

ImageValueSum::ImageValueSum(int width, int height) : m_width(width), m_sum(0)
{
    const std::int32_t size[2] = {width, height};
    m_sum = Crc(m_sum, size, sizeof size);
}

void ImageValueSum::AddRow(const float* row)
{
    m_sum = Crc(m_sum, row, static_cast<std::size_t>(m_width) * sizeof(float));
}

std::uint32_t ImageValueSumOf(const COmbImage& image)
{
    ImageValueSum sum(image.GetWidth(), image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y) {
        sum.AddRow(image.GetPixelAdr(0, y, 0));
    }
    return sum.Value();
}

void SetSourceSum(CFitsHeader* header, bool known, std::uint32_t sum)
{
    const int at = header->Find(kSourceSumKey);
    if (!known) {
        if (at >= 0) {
            header->DeleteAt(at);
        }
        return;
    }
    char card[96];
    std::snprintf(card, sizeof card, "%-8s= '%08X'           / CRC-32 of the values of the image masked", kSourceSumKey,
                  static_cast<unsigned>(sum));
    if (at >= 0) {
        header->SetAt(at, card);
    } else {
        header->Add(card);
    }
}

bool GetSourceSum(const CFitsHeader& header, std::uint32_t* sum)
{
    CString text;
    if (!header.GetHeaderString(kSourceSumKey, text)) {
        return false;
    }
    const std::string value = text.str();
    if (value.size() != 8 || !std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    *sum = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
    return true;
}
