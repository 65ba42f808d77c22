#include "COmbImageIO.h"
#include "CReadParam.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TypeCase {
    const char* path;
    int expected;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"';
}

class FileTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FileTypeTest, TypeFromName)
{
    EXPECT_EQ(COmbImageIO::GetFileType(GetParam().path), GetParam().expected) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileTypeTest,
    ::testing::Values(
        TypeCase{"image.FtS", 1}, TypeCase{"a.b.fits", 1}, TypeCase{"x.FITS", 1}, TypeCase{"m31.fit", 1},
        TypeCase{"noext", 0}, TypeCase{"endsindot.", 0}, TypeCase{"", 0},
        TypeCase{"frame.mtf", 2}, TypeCase{"frame.BIN", 3},
        // SBIG: ST prefix, SBIG prefix, 2K, single R/G/B, digits only.
        TypeCase{"a.r", 4}, TypeCase{"a.G", 4}, TypeCase{"a.st8", 4}, TypeCase{"a.ST", 4}, TypeCase{"a.stx", 4},
        TypeCase{"a.SBIGX", 4}, TypeCase{"a.sbig", 4}, TypeCase{"a.2k", 4}, TypeCase{"a.0012", 4},
        TypeCase{"a.237", 4}, TypeCase{"a.2kx", 0}, TypeCase{"a.s", 0}, TypeCase{"a.SBI", 0}, TypeCase{"a.rg", 0},
        TypeCase{"a.tif", 5}, TypeCase{"a.TIFF", 5}, TypeCase{"a.jpg", 6}, TypeCase{"a.Jpeg", 6},
        TypeCase{"a.nef", 9}, TypeCase{"a.CRW", 10},
        TypeCase{"a.ccd", 7}, TypeCase{"a.DRK", 7}, TypeCase{"a.flt", 7}, TypeCase{"a.fdk", 7},
        TypeCase{"a.png", 0},
        TypeCase{"CLIPBOARD:", 11}, TypeCase{"clipboard:", 11}, TypeCase{"clipboard:.fts", 1},
        // A dot in a folder name says nothing about the file inside it.
        TypeCase{"data.old/frame", 0}, TypeCase{"data.old\\frame", 0}, TypeCase{"/home/obs.st/frame", 0},
        TypeCase{"C:\\obs.st\\frame.fts", 1}, TypeCase{"/data/2024.11/m1.FIT", 1},
        TypeCase{"/data/set.fits/", 0}));

TEST(FileTypeTest, SbigSerialTextIsDigitsOnly)
{
    EXPECT_EQ(COmbImageIO::IsSbigSerialType(""), 1);
    EXPECT_EQ(COmbImageIO::IsSbigSerialType("0255"), 1);
    EXPECT_EQ(COmbImageIO::IsSbigSerialType("25a"), 0);
    EXPECT_EQ(COmbImageIO::IsSbigSerialType(" 25"), 0);
}

TEST(FileTypeTest, SaveableTypes)
{
    for (int type = -1; type <= 12; ++type) {
        EXPECT_EQ(COmbImageIO::IsFileFormatSaveable(type), (type >= 1 && type <= 4) ? 1 : 0) << type;
    }
}

TEST(ReadParamTest, ConstructorValues)
{
    const CReadParam p;
    EXPECT_EQ(p.GetFileType(), 0);
    EXPECT_EQ(p.GetPcdResolution(), 0);
    EXPECT_EQ(p.GetBitsPixel(), -32);
    EXPECT_EQ(p.GetWidth(), 0);
    EXPECT_EQ(p.GetHeight(), 0);
    EXPECT_EQ(p.GetPlanes(), 1);
    EXPECT_EQ(p.GetHeaderSize(), 0);
    EXPECT_EQ(p.GetByteOrder(), 0);
    EXPECT_EQ(p.GetMag(), 1);
    CRect part(1, 2, 3, 4);
    p.GetPartRect(&part);
    EXPECT_TRUE(part.IsRectNull());
}

TEST(ReadParamTest, DefaultedTypeKeepsOnlyReadableTypes)
{
    CReadParam p;
    for (int type = -2; type <= 12; ++type) {
        p.SetFileType(99);
        p.SetFileTypeDefaulted(type);
        EXPECT_EQ(p.GetFileType(), (type >= 1 && type <= 7) ? type : 0) << type;
    }
    p.SetFileTypeDefaulted("frame.nef");
    EXPECT_EQ(p.GetFileType(), 0);
    p.SetFileTypeDefaulted("clipboard:");
    EXPECT_EQ(p.GetFileType(), 0);
    p.SetFileTypeDefaulted("/obs/m1.fts");
    EXPECT_EQ(p.GetFileType(), 1);
    p.SetFileTypeDefaulted("/obs/m1.DRK");
    EXPECT_EQ(p.GetFileType(), 7);
}

TEST(ReadParamTest, AssignmentCopiesEveryField)
{
    CReadParam a;
    a.SetFileType(8);
    a.SetPcdResolution(2);
    a.SetBitsPixel(16);
    a.SetWidth(640);
    a.SetHeight(480);
    a.SetPlanes(3);
    a.SetHeaderSize(2880);
    a.SetByteOrder(1);
    a.SetSigned(0);
    a.SetMag(2);
    const CRect part(10, 20, 30, 40);
    a.SetPartRect(&part);
    CReadParam b;
    b = a;
    CRect got;
    b.GetPartRect(&got);
    EXPECT_EQ(b.GetFileType(), 8);
    EXPECT_EQ(b.GetPcdResolution(), 2);
    EXPECT_EQ(b.GetBitsPixel(), 16);
    EXPECT_EQ(b.GetWidth(), 640);
    EXPECT_EQ(b.GetHeight(), 480);
    EXPECT_EQ(b.GetPlanes(), 3);
    EXPECT_EQ(b.GetHeaderSize(), 2880);
    EXPECT_EQ(b.GetByteOrder(), 1);
    EXPECT_EQ(b.GetSigned(), 0);
    EXPECT_EQ(b.GetMag(), 2);
    EXPECT_EQ(got, part);
}

}  // namespace
