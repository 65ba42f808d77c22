// An independent check of the FITS files: astropy (Debian's python3-astropy,
// run with Debian's own interpreter) reads the files we write, and we read
// the files astropy writes. Skipped when astropy is not installed.
#include "CFits.h"
#include "ChildProcess.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "FileioMsgBox.h"
#include "IoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kPython = "/usr/bin/python3";

bool AstropyAvailable()
{
    if (::access(kPython, X_OK) != 0) {
        return false;
    }
    const std::string command = std::string(kPython) + " -c 'import astropy.io.fits, numpy' >/dev/null 2>&1";
    return ChildProcess::Succeeded(ChildProcess::Shell(command).Wait());
}

// Runs the script with the arguments; its standard output, or empty.
std::string RunPython(const TempDir& dir, const std::string& script, const std::string& args)
{
    const std::string scriptPath = dir.file("check.py");
    const std::string outPath = dir.file("check.out");
    TempDir::WriteBytes(scriptPath, script);
    const std::string command = std::string(kPython) + " '" + scriptPath + "' " + args + " > '" + outPath + "'";
    if (!ChildProcess::Succeeded(ChildProcess::Shell(command).Wait())) {
        return std::string();
    }
    return TempDir::ReadBytes(outPath);
}

class AstropyCheckTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        if (!AstropyAvailable()) {
            GTEST_SKIP() << "python3-astropy is not installed for " << kPython;
        }
    }
};

// Prints, for each file, its OBJECT card and every value in file order
// (plane, row, column) as astropy scales it.
const char* kReadScript = R"(import sys
from astropy.io import fits
for path in sys.argv[1:]:
    with fits.open(path) as hdul:
        hdu = hdul[0]
        print('FILE', path)
        print('BITPIX', hdu.header['BITPIX'])
        print('OBJECT', hdu.header.get('OBJECT', ''))
        print('DATA', ' '.join(repr(float(v)) for v in hdu.data.ravel()))
)";

struct WrittenCase {
    const char* name;
    int bits;
    int isSigned;
    int planes;
};

double WrittenValue(const WrittenCase& c, int x, int y, int p)
{
    const int i = (p * 5 + y) * 6 + x;
    switch (c.bits) {
    case 8:
        return (i * 37) % 256;
    case 16:
        return c.isSigned ? i * 997 % 65536 - 32768 : i * 1999 % 65536;
    case 32:
        return c.isSigned ? -2147483000.0 + i * 71234567.0 : 4294967295.0 - i * 12345.0;
    case -32:
        return static_cast<float>(i * 0.37 - 5.5);
    default:
        return i * 1.0e-7 - 3.25e10;
    }
}

void SetRaw(CImage* image, int x, int y, int p, double v)
{
    void* a = image->GetImageAdr(x, y, p, 0);
    switch (image->GetBitsPixel()) {
    case 8: *static_cast<std::uint8_t*>(a) = static_cast<std::uint8_t>(v); break;
    case 16:
        if (image->IsSigned()) {
            *static_cast<std::int16_t*>(a) = static_cast<std::int16_t>(v);
        } else {
            *static_cast<std::uint16_t*>(a) = static_cast<std::uint16_t>(v);
        }
        break;
    case 32:
        if (image->IsSigned()) {
            *static_cast<std::int32_t*>(a) = static_cast<std::int32_t>(v);
        } else {
            *static_cast<std::uint32_t*>(a) = static_cast<std::uint32_t>(v);
        }
        break;
    case -32: *static_cast<float*>(a) = static_cast<float>(v); break;
    default: *static_cast<double*>(a) = v; break;
    }
}

TEST_F(AstropyCheckTest, AstropyReadsTheFilesWeWriteToTheSameValuesAndCards)
{
    const WrittenCase cases[] = {{"u8", 8, 0, 1},   {"i16", 16, 1, 1}, {"u16", 16, 0, 1},   {"i32", 32, 1, 1},
                                 {"u32", 32, 0, 1}, {"f32", -32, 1, 1}, {"f64", -64, 1, 1}, {"rgb", 16, 0, 3}};
    std::string args;
    for (const WrittenCase& c : cases) {
        CImage image(c.bits, 6, 5, c.planes, 1.0, 0.0, c.isSigned);
        for (int p = 0; p < c.planes; ++p) {
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 6; ++x) {
                    SetRaw(&image, x, y, p, WrittenValue(c, x, y, p));
                }
            }
        }
        image.GetFitsHeader().Add("OBJECT  = 'M 31'");
        image.GetFitsHeader().Add("COMMENT written by a test");
        const std::string path = Path((std::string(c.name) + ".fts").c_str());
        ASSERT_EQ(CFits::Write(&image, path.c_str(), nullptr, nullptr), FIO_OK) << c.name;
        args += " '" + path + "'";
    }
    std::istringstream out(RunPython(dir, kReadScript, args));
    for (const WrittenCase& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(out, line)) << c.name;
        EXPECT_EQ(line, "FILE " + Path((std::string(c.name) + ".fts").c_str()));
        ASSERT_TRUE(std::getline(out, line));
        EXPECT_EQ(line, "BITPIX " + std::to_string(c.bits)) << c.name;
        ASSERT_TRUE(std::getline(out, line));
        EXPECT_EQ(line, "OBJECT M 31") << c.name;
        ASSERT_TRUE(std::getline(out, line));
        std::istringstream values(line.substr(5));
        for (int p = 0; p < c.planes; ++p) {
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 6; ++x) {
                    std::string text;
                    ASSERT_TRUE(values >> text) << c.name;
                    ASSERT_EQ(std::strtod(text.c_str(), nullptr), WrittenValue(c, x, y, p))
                        << c.name << " at " << x << "," << y << "," << p;
                }
            }
        }
    }
}

// Writes one file per kind with values from formulas that the test repeats.
const char* kWriteScript = R"(import sys
import numpy as np
from astropy.io import fits
folder = sys.argv[1]
h, w = 6, 8
y, x = np.mgrid[0:h, 0:w]
def save(name, data):
    hdu = fits.PrimaryHDU(data)
    hdu.header['OBJECT'] = 'NGC 7331'
    hdu.writeto(folder + '/' + name + '.fits', overwrite=True)
save('u8', ((x * 37 + y * 11) % 256).astype(np.uint8))
save('u16', ((x * 3001 + y * 7) % 65536).astype(np.uint16))
save('i16', (x * 1000 - y * 3000).astype(np.int16))
save('i32', (x * 100000 - y * 300000000).astype(np.int32))
save('f32', (x * 0.5 - y * 1.25).astype(np.float32))
save('f64', (x * 0.001 - y * 1e5).astype(np.float64))
save('cube', np.stack([((x * 3001 + y * 7 + p * 13) % 65536) for p in range(3)]).astype(np.uint16))
print('done')
)";

TEST_F(AstropyCheckTest, WeReadTheFilesAstropyWritesToTheSameValues)
{
    ASSERT_EQ(RunPython(dir, kWriteScript, "'" + dir.path().string() + "'"), "done\n");
    struct Case {
        const char* name;
        int bits;
        int planes;
        double (*value)(int x, int y, int p);
    } cases[] = {
        {"u8", 8, 1, [](int x, int y, int) { return static_cast<double>((x * 37 + y * 11) % 256); }},
        {"u16", 16, 1, [](int x, int y, int) { return static_cast<double>((x * 3001 + y * 7) % 65536); }},
        {"i16", 16, 1, [](int x, int y, int) { return static_cast<double>(x * 1000 - y * 3000); }},
        {"i32", 32, 1, [](int x, int y, int) { return static_cast<double>(x * 100000 - y * 300000000); }},
        {"f32", -32, 1, [](int x, int y, int) { return static_cast<double>(static_cast<float>(x * 0.5 - y * 1.25)); }},
        {"f64", -64, 1, [](int x, int y, int) { return x * 0.001 - y * 1e5; }},
        {"cube", 16, 3, [](int x, int y, int p) { return static_cast<double>((x * 3001 + y * 7 + p * 13) % 65536); }},
    };
    for (const Case& c : cases) {
        const std::string path = Path((std::string(c.name) + ".fits").c_str());
        CReadParam param;
        param.SetFileTypeDefaulted(path.c_str());
        COmbImage image;
        int autoLevel = 0;
        ASSERT_EQ(COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, &autoLevel), 1) << c.name;
        EXPECT_EQ(image.GetOrgBitsPixel(), c.bits) << c.name;
        ASSERT_EQ(image.GetPlanes(), c.planes) << c.name;
        ASSERT_EQ(image.GetWidth(), 8);
        ASSERT_EQ(image.GetHeight(), 6);
        CString object;
        EXPECT_TRUE(image.GetFitsHeader().GetHeaderString("OBJECT", object));
        EXPECT_EQ(object, "NGC 7331") << c.name;
        for (int p = 0; p < c.planes; ++p) {
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 8; ++x) {
                    ASSERT_EQ(image.GetPixelGrayRaw(x, y, p), static_cast<float>(c.value(x, y, p)))
                        << c.name << " at " << x << "," << y << "," << p;
                }
            }
        }
    }
}

}  // namespace
