// Installing a downloaded element file. The first byte chooses what the
// rest becomes: the download as it stands; the download gzip-compressed by
// the target, so that the record check is reached; or records made of it
// (each 415 bytes, padded with blanks, then CR LF) gzip-compressed, so that
// the replacement of the target is reached too. Whatever the input, the
// target must afterwards hold either its old bytes or whole element
// records, and no ".new" file may be left.
#include "ElementInstall.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <zlib.h>

namespace {

std::string Gzip(const std::uint8_t* data, std::size_t size)
{
    z_stream zs {};
    if (deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::abort();
    }
    std::string out(deflateBound(&zs, static_cast<uLong>(size)) + 64, '\0');
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
        std::abort();
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string old = "old element file\r\n";
    const std::string target = fuzz::Write("qcxcmt.eld", old);
    std::string gz;
    switch (data[0] % 3) {
    case 0:
        gz = fuzz::Write("download.gz", data + 1, size - 1);
        break;
    case 1:
        gz = fuzz::Write("download.gz", Gzip(data + 1, size - 1));
        break;
    default: {
        std::string records;
        for (std::size_t i = 1; i < size; i += 415) {
            std::string record(reinterpret_cast<const char*>(data + i), std::min<std::size_t>(415, size - i));
            record.resize(415, ' ');
            records += record + "\r\n";
        }
        gz = fuzz::Write("download.gz", Gzip(reinterpret_cast<const std::uint8_t*>(records.data()), records.size()));
        break;
    }
    }
    int blocks = 0;
    const ElementInstallResult result =
        InstallElementFile(gz.c_str(), target.c_str(), 256 * 1024, [&](long long) { return ++blocks < 1000; });
    const std::string now = Read(target);
    if (result == ElementInstallResult::kInstalled) {
        if (now.empty() || now.size() % 417 != 0) {
            std::abort();
        }
        for (std::size_t i = 0; i < now.size(); i += 417) {
            if (now.compare(i + 415, 2, "\r\n") != 0 || now.find_first_of(std::string("\r\n\0", 3), i) < i + 415) {
                std::abort();
            }
        }
    } else if (now != old) {
        std::abort();
    }
    if (::access((target + ".new").c_str(), F_OK) == 0) {
        std::abort();
    }
    return 0;
}
