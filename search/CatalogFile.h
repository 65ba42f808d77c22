// File helpers shared by the catalogue readers: folders and names as the
// catalogue discs spell them, byte order of the binary layouts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace catalog_file {

// The folder with '/' separators and a trailing '/' (an empty folder stays
// empty: the current folder). Backslashes are taken as separators.
std::string Folder(const char* folder);

// folder + name, where name is matched without regard to case when the file
// does not exist under its exact spelling (catalogue discs are mounted with
// upper- or lower-case names).
std::string Resolve(const std::string& folder, const std::string& name);

// The size of an open file in bytes; false when it cannot be told.
bool Size(std::FILE* file, std::uint64_t* size);

// Seek to an absolute byte offset (64-bit).
bool SeekTo(std::FILE* file, std::uint64_t offset);

// A limiting magnitude in hundredths, floor(limit × 100 + 1e-6), held
// inside the range of int (NaN gives the lowest value: no star passes).
int LimitInHundredths(double limitingMag);

inline std::int32_t Le32(const unsigned char* p)
{
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                     (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

inline std::int16_t Le16(const unsigned char* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

inline std::int32_t Be32(const unsigned char* p)
{
    return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                     (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}

inline void PutLe32(unsigned char* p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

}  // namespace catalog_file
