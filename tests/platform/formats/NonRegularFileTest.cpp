#include "CBitran.h"
#include "CFits.h"
#include "CJpeg.h"
#include "CMutoh.h"
#include "CSbig.h"
#include "CTiff.h"
#include "FileBytes.h"
#include "FileioMsgBox.h"
#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using non_regular_files::Kind;

struct Reader {
    const char* name;
    std::function<int(const std::string& path)> read;  // a FileioResult code
};

// Every image reader and header reader of this library.
const std::vector<Reader>& Readers()
{
    static const std::vector<Reader> readers = {
        {"CFits::Read", [](const std::string& p) { CImage i; return CFits::Read(&i, p.c_str(), 1, nullptr, nullptr, nullptr); }},
        {"CFits::ReadHeader", [](const std::string& p) { CImage i; return CFits::ReadHeader(&i, p.c_str(), nullptr, nullptr); }},
        {"CTiff::Read", [](const std::string& p) { CImage i; return CTiff::Read(&i, p.c_str(), nullptr, nullptr); }},
        {"CTiff::ReadHeader", [](const std::string& p) { CImage i; return CTiff::ReadHeader(&i, p.c_str(), nullptr, nullptr); }},
        {"CJpeg::Read", [](const std::string& p) { CImage i; return CJpeg::Read(&i, p.c_str(), nullptr, nullptr); }},
        {"CJpeg::ReadHeader",
         [](const std::string& p) {
             CImage i;
             int components = 0;
             return CJpeg::ReadHeader(&i, p.c_str(), &components, nullptr, nullptr);
         }},
        {"CSbig::Read", [](const std::string& p) { CImage i; return CSbig::Read(&i, p.c_str(), nullptr, nullptr); }},
        {"CSbig::ReadHeader", [](const std::string& p) { CImage i; return CSbig::ReadHeader(&i, p.c_str(), nullptr, nullptr); }},
        {"CMutoh::Read", [](const std::string& p) { CImage i; return CMutoh::Read(&i, p.c_str(), 1, nullptr, nullptr); }},
        {"CMutoh::ReadHeader",
         [](const std::string& p) { CImage i; return CMutoh::ReadHeader(&i, p.c_str(), 0, nullptr, nullptr); }},
        {"CBitran::Read",
         [](const std::string& p) {
             CImage i;
             CBitranParam param;
             return CBitran::Read(&i, p.c_str(), &param, nullptr, nullptr);
         }},
        {"CBitran::ReadHeader",
         [](const std::string& p) {
             CImage i;
             CBitranParam param;
             return CBitran::ReadHeader(&i, p.c_str(), &param, nullptr, nullptr);
         }},
        {"ReadWholeFile",
         [](const std::string& p) {
             std::string bytes;
             return ReadWholeFile(p.c_str(), &bytes);
         }},
    };
    return readers;
}

TEST(NonRegularFileTest, EveryReaderRefusesAFifoOrALinkToDevZeroAtOnce)
{
    TempDir dir;
    const std::string path = dir.file("image");
    for (const Kind kind : {Kind::kFifo, Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        for (const Reader& reader : Readers()) {
            ASSERT_TRUE(non_regular_files::EndsWithin([&] { reader.read(path); }))
                << reader.name << " on a " << non_regular_files::Name(kind);
            EXPECT_NE(reader.read(path), FIO_OK) << reader.name << " on a " << non_regular_files::Name(kind);
        }
    }
}

}  // namespace
