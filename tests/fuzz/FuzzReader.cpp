// Feeds arbitrary bytes to one image reader (chosen when the target is
// built): it must return a code, never crash, hang or read outside its
// buffers.
#include "CImage.h"
#include "FileioMsgBox.h"
#include "FuzzSupport.h"

#if defined(FUZZ_READER_fits)
#include "CFits.h"
#elif defined(FUZZ_READER_sbig)
#include "CSbig.h"
#elif defined(FUZZ_READER_tiff)
#include "CTiff.h"
#elif defined(FUZZ_READER_jpeg)
#include "CJpeg.h"
#elif defined(FUZZ_READER_mutoh)
#include "CMutoh.h"
#elif defined(FUZZ_READER_bitran)
#include "CBitran.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Write("input", data, size);
    const char* p = path.c_str();
    CImage image;
    CImage header;
#if defined(FUZZ_READER_fits)
    CFits::Read(&image, p, 1, nullptr, nullptr, nullptr);
    CFits::Read(&image, p, 0, nullptr, nullptr, nullptr);
    const CRect part(1, 1, 5, 4);
    CFits::Read(&image, p, 1, &part, nullptr, nullptr);
    CFits::ReadFloat(&image, p, 1, nullptr, nullptr, nullptr, nullptr);
    CFits::ReadFloat(&image, p, 0, &part, nullptr, nullptr, nullptr);
    CFits::ReadHeader(&header, p, nullptr, nullptr);
#elif defined(FUZZ_READER_sbig)
    CSbig::Read(&image, p, nullptr, nullptr);
    CSbig::ReadHeader(&header, p, nullptr, nullptr);
#elif defined(FUZZ_READER_tiff)
    CTiff::Read(&image, p, nullptr, nullptr);
    CTiff::ReadHeader(&header, p, nullptr, nullptr);
#elif defined(FUZZ_READER_jpeg)
    int components = 0;
    CJpeg::Read(&image, p, nullptr, nullptr);
    CJpeg::ReadHeader(&header, p, &components, nullptr, nullptr);
#elif defined(FUZZ_READER_mutoh)
    for (int type : {MUTOH_MTF, MUTOH_BIN}) {
        CMutoh::Read(&image, p, type, nullptr, nullptr);
        CMutoh::ReadHeader(&header, p, type, nullptr, nullptr);
    }
#elif defined(FUZZ_READER_bitran)
    CBitran::Read(&image, p, nullptr, nullptr);
    CBitranParam param;
    CBitran::ReadHeader(&header, p, &param, nullptr, nullptr);
#endif
    return 0;
}
