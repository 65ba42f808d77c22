// Element records and gzip data for the updater's tests and benchmark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <zlib.h>

// count element records of 417 bytes: the kind letter, a numbered
// designation, text varying with the seed, the edit mark column blank, CR LF.
inline std::string MakeElementRecords(int count, char kind, unsigned seed = 1)
{
    std::string all;
    all.reserve(static_cast<std::size_t>(count) * 417);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (int i = 0; i < count; ++i) {
        std::string record(415, ' ');
        record[0] = kind;
        char field[32];
        std::snprintf(field, sizeof field, "%06d", i % 1000000);
        record.replace(2, 6, field);
        for (int c = 51; c < 250; ++c) {
            state = state * 1664525u + 1013904223u;
            record[static_cast<std::size_t>(c)] = static_cast<char>('0' + (state >> 24) % 10);
        }
        all += record;
        all += "\r\n";
    }
    return all;
}

// gzip data of bytes (one member).
inline std::string Gzip(const std::string& bytes, int level = 6)
{
    z_stream zs {};
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
        deflateEnd(&zs);
        throw std::runtime_error("deflate");
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}
