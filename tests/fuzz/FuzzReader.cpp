// Feeds arbitrary bytes to one image reader (FITS or SBIG, chosen when the
// target is built): it must return a code, never crash, hang or read
// outside its buffers. The readers take file names, so each input is
// written to a file of this process first.
#include "CImage.h"
#include "FileioMsgBox.h"

#if defined(FUZZ_READER_fits)
#include "CFits.h"
#else
#include "CSbig.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const std::string& InputPath()
{
    static const std::string path = "/tmp/vk-fuzz-" + std::to_string(::getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CImage image;
    CImage header;
#if defined(FUZZ_READER_fits)
    CFits::Read(&image, InputPath().c_str(), 1, nullptr, nullptr, nullptr);
    CFits::Read(&image, InputPath().c_str(), 0, nullptr, nullptr, nullptr);
    CFits::ReadHeader(&header, InputPath().c_str(), nullptr, nullptr);
#else
    CSbig::Read(&image, InputPath().c_str(), nullptr, nullptr);
    CSbig::ReadHeader(&header, InputPath().c_str(), nullptr, nullptr);
#endif
    return 0;
}
