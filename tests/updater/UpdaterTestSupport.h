// Element records and gzip data for the updater's tests and benchmark.
#pragma once

#include "LoopbackServer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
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

// A loopback update server offering one release of one element file, whose
// date and records the test moves between updates: the control file at
// /products/vrkapp/data/vrkmap.ini names the one item (section, FILE, DATA
// below the control file's folder, SIZE of the gzip data, DATE), and every
// other request gets the gzip data.
class ReleaseServer {
public:
    ReleaseServer(std::string section, std::string file, std::string data,
                  std::chrono::milliseconds lifetime = std::chrono::seconds(60))
        : section_(std::move(section)), file_(std::move(file)), data_(std::move(data)),
          server_([this](LoopbackServer::Connection& c) { Serve(c); }, lifetime)
    {
    }
    // What the server offers from now on.
    void Release(const std::string& date, const std::string& records)
    {
        std::lock_guard lock(mutex_);
        date_ = date;
        records_ = records;
    }
    int Port() const { return server_.Port(); }
    // The requests for the data so far.
    std::vector<std::string> DataRequests() const
    {
        std::lock_guard lock(mutex_);
        return dataRequests_;
    }

private:
    void Serve(LoopbackServer::Connection& c)
    {
        std::lock_guard lock(mutex_);
        const std::string gz = Gzip(records_);
        if (c.Target() == "/products/vrkapp/data/vrkmap.ini") {
            c.Send(HttpResponse("[GLOBAL]\r\nKEY=VRKMAP10-DATA-UPDATE-1.0\r\nSECTION1=" + section_ + "\r\n\r\n[" +
                                section_ + "]\r\nFILE=" + file_ + "\r\nDATA=" + data_ + "\r\nSIZE=" +
                                std::to_string(gz.size()) + "\r\nDATE=" + date_ + "\r\n"));
        } else {
            dataRequests_.push_back(c.Target());
            c.Send(HttpResponse(gz));
        }
    }

    const std::string section_;
    const std::string file_;
    const std::string data_;
    mutable std::mutex mutex_;
    std::string date_;
    std::string records_;
    std::vector<std::string> dataRequests_;
    LoopbackServer server_;  // last: it stops before the rest goes
};
