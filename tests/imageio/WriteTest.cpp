/*
 * Writes images through COmbImageIO::WriteImageFile, reads the files back and compares depth,
 * pixel values, image attributes and messages with what is expected. The last argument of the
 * write chooses the path: 0 goes straight to the file, 1 first puts questions to the installed
 * ISaveImageChoices, which FakeChoices replaces for as long as it lives. A CScopedMessageBoxAnswer
 * opened before the write counts the message boxes, so a test can tell a refusal from a silent
 * cancel. Answers are remembered in CRegistry under "IO", which the tests share as a global
 * setting, so those that depend on it clear it or move it first.
 */
#include "CFits.h"
#include "CMutoh.h"
#include "CSbig.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "FileioMsgBox.h"
#include "IoTestSupport.h"
#include "MessageBox.h"
#include "SaveImageChoices.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Answers the save questions as a test tells it and records them.
class FakeChoices : public ISaveImageChoices {
public:
    // Installing returns the object that was in place, and the destructor puts that one back. Two
    // fakes alive at once must therefore end in reverse order of construction, as nested scopes
    // do.
    FakeChoices() : previous_(SetSaveImageChoices(this)) {}
    ~FakeChoices() override { SetSaveImageChoices(previous_); }

    int ChooseFitsBitsPixel(int* bits) override
    {
        // Recorded before the answer overwrites it, so a test sees what the writer offered and not
        // the fake's own reply.
        bitsPreset = *bits;
        ++bitsAsked;
        // The answer is stored whatever the result is, so a test can also return IDCANCEL together
        // with a changed value.
        if (bitsAnswer != 0) {
            *bits = bitsAnswer;
        }
        return bitsResult;
    }
    int ChooseChangeBitsMode(int* mode) override
    {
        modePreset = *mode;
        ++modeAsked;
        // Unlike the depth question, 0 is a real answer here (clip), so a negative number stands
        // for keeping the preset.
        if (modeAnswer >= 0) {
            *mode = modeAnswer;
        }
        return modeResult;
    }
    int ChooseSbigCompression(const char* camera, int* compress) override
    {
        sbigCamera = camera;
        sbigPreset = *compress;
        if (sbigAnswer >= 0) {
            *compress = sbigAnswer;
        }
        return sbigResult;
    }

    // The *Answer and *Result fields are set by a test before the write; the *Preset and *Asked
    // fields are filled in by the questions and read after it.
    int bitsAnswer = 0;  // 0: keep the preset
    int bitsResult = IDOK;
    int bitsPreset = 0;
    int bitsAsked = 0;
    int modeAnswer = -1;
    int modeResult = IDOK;
    // Starts at a value that is neither a mode nor the -1 of modeAnswer, so a question that was
    // never put cannot pass for one that offered 0 or 1.
    int modePreset = -2;
    int modeAsked = 0;
    std::string sbigCamera;
    int sbigPreset = -1;
    int sbigAnswer = -1;
    int sbigResult = IDOK;

private:
    // Declared after the answers, and members are initialised in order of declaration, so they
    // already hold their defaults when the constructor installs this object.
    ISaveImageChoices* previous_;
};

// Makes an image one row high with values[i] at x = i, held as 32-bit floats. orgBits is the depth
// of the file it pretends to come from, with 0 for an image made in memory.
COmbImage MakeImage(const std::vector<float>& values, int orgBits)
{
    COmbImage image(-32, static_cast<int>(values.size()), 1, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
        *image.GetPixelAdr(static_cast<int>(i), 0, 0) = values[i];
    }
    // Set apart from the held depth: the pixels stay -32 while the writer sees, for example, a
    // 16-bit origin.
    image.SetOrgBitsPixel(orgBits);
    return image;
}

class WriteTest : public IoTest {
protected:
    // Reads the file back through the format layer (raw depth, physical
    // values).
    CImage ReadBack(const std::string& path)
    {
        CImage back;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns an image.
        EXPECT_EQ(CFits::Read(&back, path.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
        return back;
    }
};

// One row of the table: the values and origin depth that go in, then the depth, signedness and
// physical values the file must give back.
struct SilentCase {
    const char* name;
    int orgBits;
    std::vector<float> values;
    int fileBits;
    bool isUnsigned;
    std::vector<double> back;
};

class SilentWriteTest : public WriteTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentWriteTest, WithoutAskTheOriginDepthIsWrittenAndValuesClipped)
{
    const SilentCase c = GetParam();
    // The image must outlive the write, since its origin attributes are checked afterwards.
    COmbImage image = MakeImage(c.values, c.orgBits);
    const std::string path = Path("silent.fts");
    CScopedMessageBoxAnswer answer(IDOK);
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 0), 1);
    EXPECT_EQ(answer.Count(), 0);
    CImage back = ReadBack(path);
    EXPECT_EQ(back.GetBitsPixel(), c.fileBits);
    // FITS integers of 16 and 32 bits are signed; unsigned data is stored with an offset in BZERO,
    // so a BZERO other than zero marks the unsigned cases.
    EXPECT_EQ(back.GetBZero() != 0.0, c.isUnsigned);
    for (std::size_t i = 0; i < c.back.size(); ++i) {
        EXPECT_EQ(back.GetPixel(static_cast<int>(i), 0, 0), c.back[i]) << i;
    }
    // After a FITS write the image counts as coming from the new file. For madeInMemory the origin
    // depth thus goes from 0 to -32.
    EXPECT_EQ(image.GetOrgBitsPixel(), c.fileBits);
    EXPECT_EQ(image.GetOrgFileFormat(), "FITS");
    EXPECT_EQ(image.GetOrgFileName(), path.c_str());
    EXPECT_EQ(image.IsSaveableFile(), 1);
    EXPECT_EQ(image.GetBitsPixel(), -32);  // the image itself is not converted
}

// A negative value decides between signed and unsigned. With -5 among the values the 16-bit file
// is signed, so 40000 is clipped to 32767, while 0 to 65535 without a negative is kept whole.
// Fractions are rounded: 12.6 gives 13 and 99.5 gives 100. The expected 1e30f keeps its suffix
// because the double 1e30 is a different number from the float that was written.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentWriteTest,
    ::testing::Values(
        SilentCase{"unsigned16", 16, {0.0f, 60000.0f, 65535.0f}, 16, true, {0, 60000, 65535}},
        SilentCase{"signed16Clipped", 16, {-5.0f, 40000.0f, 12.6f}, 16, false, {-5, 32767, 13}},
        SilentCase{"byteClipped", 8, {-3.0f, 300.4f, 99.5f}, 8, false, {0, 255, 100}},
        SilentCase{"signed32", 32, {-100000.0f, 3.0e9f}, 32, false, {-100000, 2147483647}},
        SilentCase{"unsigned32", 32, {0.0f, 4.0e9f}, 32, true, {0, 4.0e9}},
        SilentCase{"float", -32, {1.5f, -2.25f, 1e30f}, -32, false, {1.5, -2.25, 1e30f}},
        SilentCase{"double", -64, {1.5f, -2.25f}, -64, false, {1.5, -2.25}},
        SilentCase{"madeInMemory", 0, {0.125f, -7.0f}, -32, false, {0.125, -7.0}}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

TEST_F(WriteTest, AskedDepthIsPresetFromTheSettingAndStored)
{
    FakeChoices choices;
    COmbImage image = MakeImage({1.0f, 2.0f}, 16);
    const std::string path = Path("a.fts");
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 1), 1);
    EXPECT_EQ(choices.bitsPreset, 16);  // no setting yet: the depth of the image's own file
    EXPECT_EQ(ReadBack(path).GetBitsPixel(), 16);

    choices.bitsAnswer = 8;
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 1), 1);
    EXPECT_EQ(ReadBack(path).GetBitsPixel(), 8);
    // The fake would answer 8 again, but bitsPreset is taken before that answer is applied, so the
    // 8 checked next is the writer's own offer.
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 1), 1);
    EXPECT_EQ(choices.bitsPreset, 8);
    EXPECT_EQ(choices.modeAsked, 0);  // the values fit
}

// Until a depth has been chosen, the depth offered is that of the image's
// own file (a 16-bit frame, held as floats, is offered as 16 bits); an
// image made in memory offers the depth it is held in; a stored choice is
// offered before either.
TEST_F(WriteTest, FirstAskedDepthIsThatOfTheImagesOwnFile)
{
    struct Case {
        int origin;  // the depth of the file the image came from; 0: none
        int stored;  // the last choice; 0: none yet
        int offered;
    };
    const Case cases[] = {{8, 0, 8}, {-64, 0, -64}, {0, 0, -32}, {16, -32, -32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin << ", stored " << c.stored);
        // Each round starts without a stored depth, so the choice of an earlier round cannot be
        // offered in this one.
        CRegistry::DeleteValue("IO", "SaveFitsBitsPixel");
        if (c.stored) {
            CRegistry::Write("IO", "SaveFitsBitsPixel", c.stored);
        }
        FakeChoices choices;
        // Cancelling ends the write once the preset has been recorded, which is all this test
        // needs; the return value is then 0.
        choices.bitsResult = IDCANCEL;
        COmbImage image = MakeImage({1.0f, 2.0f}, c.origin);
        EXPECT_EQ(COmbImageIO::WriteImageFile(&image, Path("offered.fts").c_str(), 1), 0);
        EXPECT_EQ(choices.bitsPreset, c.offered);
    }
}

TEST_F(WriteTest, ValuesThatDoNotFitAreReducedAsChosen)
{
    struct Case {
        int expansion;     // SaveFitsLevelExpansion, -2 for none stored
        int modeAnswer;    // the reduction dialog's answer
        int modeAsked;
        bool compressed;
    } cases[] = {{-2, 1, 1, true}, {-2, 0, 1, false}, {-1, 1, 1, true}, {3, -1, 0, true}, {0, -1, 0, false}};
    for (const Case& c : cases) {
        // A fresh settings folder for each round, since an answered question stores its mode and
        // would change the preset of the next round.
        TempDir config;
        CRegistry::SetConfigFolder(config.path().c_str());
        CRegistry::Write("IO", "ChangeBitsMode", 1);
        if (c.expansion != -2) {
            CRegistry::Write("IO", "SaveFitsLevelExpansion", c.expansion);
        }
        FakeChoices choices;
        choices.bitsAnswer = 16;
        choices.modeAnswer = c.modeAnswer;
        // The values span 140000, so spread over 65535 steps one step is about 2.14 and rounding
        // is off by up to about 1.07. That is why compressed values are compared within 2.0, while
        // clipped ones must be exactly -32768 and 32767.
        COmbImage image = MakeImage({-70000.0f, 0.0f, 70000.0f}, -32);
        const std::string path = Path("reduce.fts");
        ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 1), 1);
        EXPECT_EQ(choices.modeAsked, c.modeAsked) << c.expansion;
        CImage back = ReadBack(path);
        EXPECT_EQ(back.GetBitsPixel(), 16);
        if (c.compressed) {
            EXPECT_NEAR(back.GetPixel(0, 0, 0), -70000.0, 2.0) << c.expansion;
            EXPECT_NEAR(back.GetPixel(2, 0, 0), 70000.0, 2.0) << c.expansion;
        } else {
            EXPECT_EQ(back.GetPixel(0, 0, 0), -32768.0) << c.expansion;
            EXPECT_EQ(back.GetPixel(2, 0, 0), 32767.0) << c.expansion;
        }
        if (c.modeAsked) {
            EXPECT_EQ(choices.modePreset, 1);
            // The default of -1 differs from both modes, so a setting that is missing cannot be
            // taken for a stored 0.
            int stored = -1;
            CRegistry::Read("IO", "ChangeBitsMode", -1, &stored);
            EXPECT_EQ(stored, c.modeAnswer);
        }
    }
}

TEST_F(WriteTest, CancelInAnyQuestionWritesNothingAndShowsNothing)
{
    const std::string path = Path("cancel.fts");
    CScopedMessageBoxAnswer answer(IDOK);
    {
        // Each fake has its own block, so the first is uninstalled before the second takes its
        // place.
        FakeChoices choices;
        choices.bitsResult = IDCANCEL;
        COmbImage image = MakeImage({1.0f}, -32);
        EXPECT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 1), 0);
    }
    {
        FakeChoices choices;
        // 1000 does not fit into 8 bits, so accepting this depth leads on to the question about
        // reduction, and it is that one which is cancelled.
        choices.bitsAnswer = 8;
        choices.modeResult = IDCANCEL;
        COmbImage image = MakeImage({1000.0f}, -32);
        EXPECT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 1), 0);
        EXPECT_EQ(choices.modeAsked, 1);
    }
    EXPECT_FALSE(COmbImageIO::IsFileExist(path.c_str()));
    EXPECT_EQ(answer.Count(), 0);
}

TEST_F(WriteTest, ADepthFitsCannotHoldIsRefusedWithItsMessage)
{
    FakeChoices choices;
    // FITS knows the depths 8, 16, 32, 64, -32 and -64, so 12 has to be refused even though the
    // question was answered with IDOK.
    choices.bitsAnswer = 12;
    CScopedMessageBoxAnswer answer(IDOK);
    COmbImage image = MakeImage({1.0f}, -32);
    EXPECT_EQ(COmbImageIO::WriteImageFile(&image, Path("x.fts").c_str(), 1), 0);
    // Fatal, so that Last() is not read when no message was shown.
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, FindString(3120));
}

TEST_F(WriteTest, TypesThatCannotBeWrittenShowCode17WithThePath)
{
    for (const char* name : {"x.tif", "x.jpg", "x", "x.ccd"}) {
        CScopedMessageBoxAnswer answer(IDOK);
        COmbImage image = MakeImage({1.0f}, -32);
        const std::string path = Path(name);
        EXPECT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 0), 0) << name;
        ASSERT_EQ(answer.Count(), 1) << name;
        EXPECT_EQ(answer.Last().text, path + "\n" + FileioErrorText(FIO_UNWRITABLE_TYPE));
        EXPECT_FALSE(COmbImageIO::IsFileExist(path.c_str()));
    }
}

TEST_F(WriteTest, AFailedOrCancelledWriteKeepsTheOldFile)
{
    const std::string path = Path("keep.fts");
    COmbImage first = MakeImage({1.0f, 2.0f}, -32);
    ASSERT_EQ(COmbImageIO::WriteImageFile(&first, path.c_str(), 0), 1);
    // The bytes are kept to prove that the file stays identical, not merely readable. The second
    // image has three pixels instead of two, so a replaced file would differ.
    const std::string before = TempDir::ReadBytes(path);

    CancelProgress();
    CScopedMessageBoxAnswer answer(IDOK);
    COmbImage second = MakeImage({5.0f, 6.0f, 7.0f}, -32);
    EXPECT_EQ(COmbImageIO::WriteImageFile(&second, path.c_str(), 0), 0);
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_EQ(TempDir::ReadBytes(path), before);

    // The folder "none" was never made, so this is a real failure. Unlike the cancel before it, it
    // is reported, and the count goes from 0 to 1.
    EXPECT_EQ(COmbImageIO::WriteImageFile(&second, Path("none/x.fts").c_str(), 0), 0);
    EXPECT_EQ(answer.Count(), 1);
}

// Adds a source for SBIG tests: the file is written by the format layer and read back through
// COmbImageIO, so the image carries the origin attributes that the SBIG writer checks.
class SbigWriteTest : public WriteTest {
protected:
    // An image read from an SBIG file of the ST-7, compressed or not.
    COmbImage ReadSbig(bool compressed)
    {
        CImage raw(16, 3, 2, 1, 1.0, 0.0, 0);
        // Fills three columns and two rows with 0, 13000 and so on up to 65000. The last values
        // lie above 32767, so reading them as signed would show.
        for (int i = 0; i < 6; ++i) {
            *static_cast<std::uint16_t*>(raw.GetImageAdr(i % 3, i / 3, 0, 0)) = static_cast<std::uint16_t>(i * 13000);
        }
        const std::string path = Path("source.st7");
        // The compression flag is combined with the depth in one type value.
        const unsigned short type = compressed ? (16 | CSbig::kCompressed) : 16;
        EXPECT_EQ(CSbig::Write(&raw, path.c_str(), type, nullptr, nullptr), FIO_OK);
        CReadParam param;
        param.SetFileTypeDefaulted(path.c_str());
        COmbImage image;
        int autoLevel = 0;
        EXPECT_EQ(COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, &autoLevel), 1);
        return image;
    }
    CImage ReadBackSbig(const std::string& path)
    {
        CImage back;
        EXPECT_EQ(CSbig::Read(&back, path.c_str(), nullptr, nullptr), FIO_OK);
        return back;
    }
};

TEST_F(SbigWriteTest, WithoutAskTheCompressionOfTheSourceIsKept)
{
    for (bool compressed : {false, true}) {
        COmbImage image = ReadSbig(compressed);
        const std::string path = Path("copy.001");
        CScopedMessageBoxAnswer answer(IDOK);
        ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 0), 1);
        EXPECT_EQ(answer.Count(), 0);
        CImage back = ReadBackSbig(path);
        // The file is read anew and its own format name is asked, so this shows how the copy was
        // stored and not what the image in memory says.
        EXPECT_EQ(CSbig::GetSbigCompression(back.GetOrgFileFormat()), compressed ? 1 : 0);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(back.GetPixel(i % 3, i / 3, 0), i * 13000);
        }
        // This differs from a FITS or Mutoh write, after which the image takes the name of the new
        // file.
        EXPECT_EQ(image.GetOrgFileName(), Path("source.st7").c_str());  // attributes stay
    }
}

TEST_F(SbigWriteTest, AskedCompressionIsPresetFromTheSettingAndStored)
{
    COmbImage image = ReadSbig(false);
    FakeChoices choices;
    choices.sbigAnswer = 1;
    const std::string path = Path("asked.st7");
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 1), 1);
    EXPECT_EQ(choices.sbigCamera, "ST-7");
    EXPECT_EQ(choices.sbigPreset, 0);
    EXPECT_EQ(CSbig::GetSbigCompression(ReadBackSbig(path).GetOrgFileFormat()), 1);

    // With -1 the preset is kept, and the source was uncompressed, so the 1 offered below is the
    // choice stored by the write before.
    choices.sbigAnswer = -1;
    choices.sbigResult = IDCANCEL;
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(COmbImageIO::WriteImageFile(&image, Path("cancel.st7").c_str(), 1), 0);
    EXPECT_EQ(choices.sbigPreset, 1);
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_FALSE(COmbImageIO::IsFileExist(Path("cancel.st7").c_str()));
}

TEST_F(SbigWriteTest, RefusalsShowTheirMessages)
{
    COmbImage sbig = ReadSbig(false);
    COmbImage fits = MakeImage({1.0f}, 16);
    fits.SetOrgFileFormat("FITS");
    COmbImage changed = ReadSbig(false);
    changed.SetOrgBitsPixel(8);
    COmbImage colour(-32, 2, 2, 3, 1.0, 0.0, 1, nullptr, nullptr);
    // Format and depth are given as for an ST-7 image, so that the three colour planes are what
    // remains to be refused.
    colour.SetOrgFileFormat("ST-7 Image");
    colour.SetOrgBitsPixel(16);
    // Holds pointers to the images above, which must stay alive until the loop ends. The rows are
    // a FITS origin, an ST-7 image under the .st8 extension, an origin depth changed to 8, and
    // colour.
    struct Case {
        COmbImage* image;
        const char* name;
        UINT text;
    } cases[] = {{&fits, "a.st7", 3128}, {&sbig, "a.st8", 3129}, {&changed, "a.st7", 3130}, {&colour, "a.st7", 3131}};
    for (const Case& c : cases) {
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(COmbImageIO::WriteImageFile(c.image, Path(c.name).c_str(), 0), 0) << c.text;
        ASSERT_EQ(answer.Count(), 1) << c.text;
        EXPECT_EQ(answer.Last().text, FindString(c.text));
        EXPECT_FALSE(COmbImageIO::IsFileExist(Path(c.name).c_str()));
    }
}

TEST_F(SbigWriteTest, ValuesOutsideTheSixteenBitRangeAreClippedWithoutAsk)
{
    // The SBIG range is unsigned even when a value is negative: -50 becomes 0 and 70000 becomes
    // 65535. In a FITS file a negative value would have made the data signed.
    COmbImage image = ReadSbig(false);
    *image.GetPixelAdr(0, 0, 0) = -50.0f;
    *image.GetPixelAdr(1, 0, 0) = 70000.0f;
    const std::string path = Path("clip.st7");
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 0), 1);
    CImage back = ReadBackSbig(path);
    EXPECT_EQ(back.GetPixel(0, 0, 0), 0.0);
    EXPECT_EQ(back.GetPixel(1, 0, 0), 65535.0);
}

TEST_F(WriteTest, MutohFilesAreWrittenAsUnsignedSixteenBitsAndReadBack)
{
    struct Case {
        const char* name;
        // Used to check that the format name found on reading is the one CMutoh gives for this
        // kind. The upper-case .BIN shows that the case of the extension does not matter.
        int kind;
        UINT format;
    } cases[] = {{"m.mtf", MUTOH_MTF, 3137}, {"m.BIN", MUTOH_BIN, 3136}};
    for (const Case& c : cases) {
        // Covers both ends and the rounding: -3 is raised to 0, 70000 lowered to 65535, 1234.4
        // becomes 1234 and 65535 passes unchanged.
        COmbImage image = MakeImage({-3.0f, 70000.0f, 1234.4f, 65535.0f}, -32);
        const std::string path = Path(c.name);
        CScopedMessageBoxAnswer answer(IDOK);
        ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 0), 1) << c.name;
        EXPECT_EQ(answer.Count(), 0);
        EXPECT_EQ(image.GetOrgFileFormat(), FindString(c.format));
        EXPECT_EQ(image.GetOrgFileName(), path.c_str());
        EXPECT_EQ(image.GetOrgBitsPixel(), 16);
        EXPECT_EQ(image.GetOrgPlanes(), 1);
        EXPECT_EQ(image.IsSaveableFile(), 1);
        EXPECT_EQ(image.GetBitsPixel(), -32);

        CReadParam param;
        param.SetFileTypeDefaulted(path.c_str());
        COmbImage back;
        int autoLevel = 0;
        ASSERT_EQ(COmbImageIO::ReadFile(&back, path.c_str(), &param, -32, &autoLevel), 1) << c.name;
        const float expected[] = {0.0f, 65535.0f, 1234.0f, 65535.0f};
        for (int x = 0; x < 4; ++x) {
            EXPECT_FLOAT_EQ(back.GetPixelGrayRaw(x, 0, 0), expected[x]) << c.name << " " << x;
        }
        EXPECT_EQ(back.GetOrgFileFormat(), CMutoh::FormatName(c.kind));
        // The full read above asked for floats, so the depth of the file itself is checked through
        // the header, which reports 16.
        COmbImage header;
        ASSERT_EQ(COmbImageIO::ReadHeader(&header, path.c_str(), &param), 1);
        EXPECT_EQ(header.GetWidth(), 4);
        EXPECT_EQ(header.GetBitsPixel(), 16);
    }
}

TEST_F(WriteTest, MutohWriteAsksHowToReduceAndRefusesColour)
{
    {
        FakeChoices choices;
        choices.modeAnswer = 1;  // compress
        // 131070 is twice 65535, so it cannot be held in 16 bits and the reduction question is
        // put.
        COmbImage image = MakeImage({0.0f, 131070.0f}, 16);
        ASSERT_EQ(COmbImageIO::WriteImageFile(&image, Path("c.mtf").c_str(), 1), 1);
        EXPECT_EQ(choices.modeAsked, 1);
        CImage back;
        ASSERT_EQ(CMutoh::Read(&back, Path("c.mtf").c_str(), MUTOH_MTF, nullptr, nullptr), FIO_OK);
        // The reduced value comes back as stored, near the top of the 16-bit range. A compressed
        // FITS file, by contrast, gives back about the original values.
        EXPECT_LT(back.GetPixel(1, 0, 0), 65536.0);
        EXPECT_GT(back.GetPixel(1, 0, 0), 60000.0);
    }
    CScopedMessageBoxAnswer answer(IDOK);
    // Three planes: colour is refused with a message and no file is left behind.
    COmbImage colour(-32, 2, 2, 3, 1.0, 0.0, 1, nullptr, nullptr);
    EXPECT_EQ(COmbImageIO::WriteImageFile(&colour, Path("colour.mtf").c_str(), 0), 0);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, FindString(3139));
    EXPECT_FALSE(COmbImageIO::IsFileExist(Path("colour.mtf").c_str()));
}

}  // namespace
