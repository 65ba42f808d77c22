// Hand-built Bitran files in our layout (docs/image-files.md), so tests can
// make images with calibration frames and damaged files alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bitran_fixture {

enum Kind : std::uint32_t { kCcd = 0, kDrk = 1, kFlt = 2, kFdk = 3 };

struct Spec {
    std::uint32_t kind = kCcd;
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    std::uint32_t bits = 16;
    std::uint32_t levelLow = 0;
    std::uint32_t levelHigh = 0;
    std::uint32_t converts[4] = {0, 0, 0, 0};  // image, dark, flat, flat-dark
    std::string dark;
    std::string flat;
    std::string flatDark;
    std::vector<std::uint16_t> pixels;  // row by row from the top
};

inline void PutLe32(std::string* s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        (*s)[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

inline std::string Header(const Spec& spec)
{
    std::string h(512, '\0');
    h.replace(0, 8, "VKBITRAN");
    PutLe32(&h, 8, spec.kind);
    PutLe32(&h, 12, spec.width);
    PutLe32(&h, 16, spec.height);
    PutLe32(&h, 20, spec.bits);
    PutLe32(&h, 24, spec.levelLow);
    PutLe32(&h, 28, spec.levelHigh);
    for (std::size_t i = 0; i < 4; ++i) {
        PutLe32(&h, 32 + 4 * i, spec.converts[i]);
    }
    const std::string* names[3] = {&spec.dark, &spec.flat, &spec.flatDark};
    for (std::size_t i = 0; i < 3; ++i) {
        h.replace(64 + 128 * i, names[i]->size(), *names[i]);  // up to 128 bytes, no NUL then
    }
    return h;
}

inline std::string File(const Spec& spec)
{
    std::string f = Header(spec);
    for (std::uint16_t v : spec.pixels) {
        f += static_cast<char>(v & 0xFF);
        f += static_cast<char>(v >> 8);
    }
    return f;
}

}  // namespace bitran_fixture
