/*
 * Checks the text lines that describe an image: file data, capture data, size, mode, levels, pixel
 * statistics and reference points. Tests of whole lines fill a small image with values that can be
 * worked out by hand and compare what BuildLines returns with exact strings. A null file leaves
 * out dates, size and attributes; a false statistics flag leaves out the pixel lines and the
 * progress messages. Other tests call the formatting and statistics functions directly, or give
 * GetFileInfo real paths in a temporary folder.
 */
#include "CImageInfoText.h"
#include "COmbImage.h"
#include "MainMessages.h"
#include "Messages.h"
#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// Weekdays of the dates below checked with Python's datetime
// (/usr/bin/python3 -c "import datetime; print(datetime.date(2024,1,15).strftime('%A'))"):
// 2024-01-15 Monday, 2024-01-16 Tuesday, 2023-12-31 Sunday.

std::vector<std::string> Lines(const COmbImage& image, const ImageFileInfo* file = nullptr, bool stats = true,
                               HWND progress = nullptr)
{
    std::vector<std::string> out;
    for (const CString& line : CImageInfoText::BuildLines(image, file, stats, progress)) {
        out.push_back(line.str());
    }
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    // Searching backwards from position 0 can match only at the very start, so this is a plain
    // test for a prefix.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Pixel (x, y) of plane p is 10 y + x + 100 p.
COmbImage MakeRamp(int width, int height, int planes)
{
    // The type -32 is the FITS code for 32-bit floating point, which is why the pixels are set as
    // float. Values within a plane are distinct only up to a width of 10: in a wider image (10, 0)
    // would equal (0, 1).
    COmbImage img(-32, width, height, planes, 1.0, 0.0, 1, nullptr, nullptr);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                img.SetPixelGrayRaw(x, y, static_cast<float>(10 * y + x + 100 * p), p);
            }
        }
        img.SetLevel(p, 0.0, 256.0);
    }
    return img;
}

std::string Card(const char* key, const char* value)
{
    std::string k = key;
    // A FITS keyword fills eight columns and "= " follows in columns 9 and 10, so EXPTIME gets one
    // blank. A longer key would be cut.
    k.resize(8, ' ');
    return k + "= " + value;
}

std::tm Tm(int year, int month, int day, int hour, int minute, int second)
{
    // tm counts years from 1900 and months from 0, so December 2023 is stored as 123 and 11. The
    // weekday field stays 0, which means Sunday; the Monday and Tuesday expected below must
    // therefore be worked out from the date.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(ImageInfoTextTest, ImageMadeInMemoryShowsNoFileLines)
{
    const COmbImage img = MakeRamp(4, 3, 1);
    // The format line appears even without a format, ending in the blank after its label. With no
    // capture data in the header, the image section follows directly after the blank line.
    const std::vector<std::string> expected = {
        "■ﾌｧｲﾙ情報",
        "ﾌｧｲﾙ形式 ",
        "",
        "■画像情報",
        "画像ｻｲｽﾞ 4ﾋﾟｸｾﾙ(幅)×3ﾋﾟｸｾﾙ(高さ)",
        "ﾓｰﾄﾞ     ﾓﾉｸﾛｲﾒｰｼﾞ",
        "ﾚﾍﾞﾙ     最小:0 最大:256",
        // 0..23, mean 138 / 12 = 11.5, written without decimals.
        "ﾋﾟｸｾﾙ    最小:0 最大:23 平均:12",
    };
    EXPECT_EQ(Lines(img), expected);
}

TEST(ImageInfoTextTest, FileLinesShowNamePlaceFormatDatesAndSize)
{
    COmbImage img = MakeRamp(2, 2, 1);
    img.SetOrgFileName("/data/obs/m31.fts");
    img.SetOrgFileFormat("FITS");
    img.SetOrgBitsPixel(16);
    img.SetOrgPlanes(1);
    ImageFileInfo file;
    file.created = Tm(2023, 12, 31, 23, 59, 58);
    file.written = Tm(2024, 1, 15, 9, 5, 3);
    file.accessed = Tm(2024, 1, 16, 0, 0, 1);
    file.size = 1536;
    file.readOnly = true;
    const std::vector<std::string> lines = Lines(img, &file, false);
    // Heading, eight file lines and the closing blank line make ten. The copy needs at least that
    // many lines to exist.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 10);
    // The access line shows the date alone, without the time 00:00:01 set above. The size is 1536
    // / 1024 = 1.50.
    const std::vector<std::string> expected = {
        "■ﾌｧｲﾙ情報",
        "ﾌｧｲﾙ名   m31.fts",
        "場所     /data/obs",
        "ﾌｧｲﾙ形式 FITS 整数16ﾋﾞｯﾄ 1ﾌﾟﾚｰﾝ",
        "作成日時 2023年 12月 31日 日曜日 23:59:58",
        "更新日時 2024年 01月 15日 月曜日 09:05:03",
        "ｱｸｾｽ日時 2024年 01月 16日 火曜日",
        "ﾌｧｲﾙｻｲｽﾞ 1.50KB (1,536 ﾊﾞｲﾄ)",
        "ﾌｧｲﾙ属性 読み取り専用",
        "",
    };
    EXPECT_EQ(head, expected);

    // A file whose data could not be read shows name, place and format only.
    const std::vector<std::string> unread = Lines(img, nullptr, false);
    EXPECT_EQ(unread[3], "ﾌｧｲﾙ形式 FITS 整数16ﾋﾞｯﾄ 1ﾌﾟﾚｰﾝ");
    EXPECT_EQ(unread[4], "");
}

TEST(ImageInfoTextTest, SizeLinesInBytesKilobytesAndMegabytes)
{
    // Below 1000 the scaled number has three significant digits: 1.50, 10.0, 100. The unit is
    // chosen from the bytes before rounding, so 1,048,575 bytes, or 1023.999 KB, are shown as
    // 1024KB and not as 1.00MB. There is no step above MB: 5,368,709,120 / 1,048,576 = 5120.
    const struct {
        unsigned long long size;
        const char* line;
    } cases[] = {
        {0, "ﾌｧｲﾙｻｲｽﾞ 0(ﾊﾞｲﾄ)"},
        {1023, "ﾌｧｲﾙｻｲｽﾞ 1,023(ﾊﾞｲﾄ)"},
        {1024, "ﾌｧｲﾙｻｲｽﾞ 1.00KB (1,024 ﾊﾞｲﾄ)"},
        {1536, "ﾌｧｲﾙｻｲｽﾞ 1.50KB (1,536 ﾊﾞｲﾄ)"},
        {10240, "ﾌｧｲﾙｻｲｽﾞ 10.0KB (10,240 ﾊﾞｲﾄ)"},
        {102400, "ﾌｧｲﾙｻｲｽﾞ 100KB (102,400 ﾊﾞｲﾄ)"},
        {1048575, "ﾌｧｲﾙｻｲｽﾞ 1024KB (1,048,575 ﾊﾞｲﾄ)"},
        {1048576, "ﾌｧｲﾙｻｲｽﾞ 1.00MB (1,048,576 ﾊﾞｲﾄ)"},
        // Files of 4 GB and more keep their whole size.
        {5368709120ULL, "ﾌｧｲﾙｻｲｽﾞ 5120MB (5,368,709,120 ﾊﾞｲﾄ)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CImageInfoText::GetFileSizeInfo(c.size).str(), c.line) << c.size;
    }
    // Groups of three are counted from the right, and no comma is put in front of a full first
    // group, as 123456 shows.
    const struct {
        const char* digits;
        const char* grouped;
    } commas[] = {{"", ""}, {"7", "7"}, {"123", "123"}, {"1234", "1,234"}, {"123456", "123,456"},
                  {"1234567", "1,234,567"}};
    for (const auto& c : commas) {
        EXPECT_EQ(CImageInfoText::InsertComma(c.digits).str(), c.grouped);
    }
}

TEST(ImageInfoTextTest, BitStringsAndPathParts)
{
    // A bit count of 0 gives an empty text even when a plane count is known. A negative count
    // means floating point and is written without its sign; a plane count of 0 drops only the
    // plane part.
    EXPECT_EQ(CImageInfoText::GetBitCountString(0, 1).str(), "");
    EXPECT_EQ(CImageInfoText::GetBitCountString(16, 1).str(), "整数16ﾋﾞｯﾄ 1ﾌﾟﾚｰﾝ");
    EXPECT_EQ(CImageInfoText::GetBitCountString(-32, 3).str(), "実数32ﾋﾞｯﾄ 3ﾌﾟﾚｰﾝ");
    EXPECT_EQ(CImageInfoText::GetBitCountString(8, 0).str(), "整数8ﾋﾞｯﾄ");

    // Slash and backslash both separate. The place is written without its last separator, except
    // for the root, where nothing else would be left.
    const struct {
        const char* path;
        const char* name;
        const char* place;
    } paths[] = {
        {"/data/obs/m31.fts", "m31.fts", "/data/obs"},
        {"C:\\img\\a.fit", "a.fit", "C:\\img"},
        {"/a.fit", "a.fit", "/"},
        {"a.fit", "a.fit", ""},
        {"", "", ""},
    };
    for (const auto& p : paths) {
        EXPECT_EQ(CImageInfoText::GetFileName(p.path).str(), p.name) << p.path;
        EXPECT_EQ(CImageInfoText::GetPathName(p.path).str(), p.place) << p.path;
    }
}

TEST(ImageInfoTextTest, ExposureLinesFromTheHeader)
{
    struct Case {
        const char* name;
        std::vector<std::string> cards;
        bool camera;
        std::vector<std::string> capture;  // the section, heading and blank line included
    };
    // The UT day fraction keeps the half second that the clock time drops: 22:30:45.5 is 81045.5 /
    // 86400 = 0.93803. The middle is half the exposure later, so 60 seconds move it to 22:31:15.5
    // and 0.93837. It is shown only when a local start is given. The co-added part appears for 4
    // exposures of 15 seconds but not for a single one.
    const Case cases[] = {
        {"start in UT and exposure",
         {Card("DATE-OBS", "'2024-01-15T22:30:45.5'"), Card("EXPTIME", "60.0")},
         false,
         {"■撮影情報", "露出開始 2024/01/15 22:30:45, 2024/01/15.93803 UT", "露出時間 60.00秒", ""}},
        {"co-added exposures",
         {Card("DATE-OBS", "'2024-01-15T22:30:45.5'"), Card("EXPTIME", "60.0"), Card("COADD", "4"),
          Card("EXP1TIME", "15.0")},
         false,
         {"■撮影情報", "露出開始 2024/01/15 22:30:45, 2024/01/15.93803 UT", "露出時間 60.00秒 (15.00秒 × 4枚)", ""}},
        {"one co-added exposure",
         {Card("DATE-OBS", "'2024-01-15T22:30:45.5'"), Card("EXPTIME", "60.0"), Card("COADD", "1"),
          Card("EXP1TIME", "15.0")},
         false,
         {"■撮影情報", "露出開始 2024/01/15 22:30:45, 2024/01/15.93803 UT", "露出時間 60.00秒", ""}},
        {"local and UT start with the middles",
         {Card("DATE-OBS", "'2024-01-15T22:30:45.5'"), Card("DATE-LOC", "'2024-01-16T07:30:45'"),
          Card("EXPTIME", "60.0")},
         false,
         {"■撮影情報", "露出開始 2024年 01月 16日 火曜日 07:30:45",
          "         2024/01/15 22:30:45, 2024/01/15.93803 UT", "露出中央 2024年 01月 16日 火曜日 07:31:15",
          "         2024/01/15 22:31:15, 2024/01/15.93837 UT", "露出時間 60.00秒", ""}},
        {"no start: no exposure time", {Card("EXPTIME", "60.0")}, false, {}},
        // Under a local-time line the UT line is its continuation; alone it
        // says what it is.
        {"camera texts leave out the exposure time",
         {Card("DATE-OBS", "'2024-01-15T22:30:45.5'"), Card("EXPTIME", "60.0")},
         true,
         {"■撮影情報", "カメラ   Canon EOS", "露出･F値 1/100 F5.6",
          "露出開始 2024/01/15 22:30:45, 2024/01/15.93803 UT", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COmbImage img = MakeRamp(2, 2, 1);
        for (const std::string& card : c.cards) {
            img.GetFitsHeader().Add(card.c_str());
        }
        if (c.camera) {
            img.SetCameraMaker("Canon");
            img.SetCameraModel("EOS");
            img.SetShutterSpeed("1/100");
            img.SetFNumber("F5.6");
        }
        const std::vector<std::string> lines = Lines(img, nullptr, false);
        // The capture section lies between the file section's blank line
        // and the image heading.
        const auto begin = std::find(lines.begin(), lines.end(), std::string()) + 1;
        // Without capture data the image heading follows the blank line at once, so begin equals
        // end and the section compares as empty.
        const auto end = std::find(lines.begin(), lines.end(), std::string("■画像情報"));
        EXPECT_EQ(std::vector<std::string>(begin, end), c.capture);
    }
}

TEST(ImageInfoTextTest, LevelsAreWrittenWithTheDecimalsOfPlaneZerosStep)
{
    COmbImage mono = MakeRamp(2, 2, 1);
    // A span of 1 gives two decimals, while the span of 256 set by MakeRamp gives none.
    mono.SetLevel(0, 0.0, 1.0);
    EXPECT_TRUE(Has(Lines(mono, nullptr, false), "ﾚﾍﾞﾙ     最小:0.00 最大:1.00"));

    COmbImage color = MakeRamp(2, 2, 3);
    color.SetLevel(0, 10.0, 266.0);
    // Plane 1 spans only 0.75, yet it is written without decimals because plane 0, with its span
    // of 256, decides for all three. The tie 0.5 becomes 0, while the mean 11.5 in the first test
    // becomes 12: both go to the even neighbour.
    color.SetLevel(1, 0.5, 1.25);
    color.SetLevel(2, -3.0, 1000.0);
    const std::vector<std::string> lines = Lines(color, nullptr, false);
    EXPECT_TRUE(Has(lines, "ﾓｰﾄﾞ     ｶﾗｰｲﾒｰｼﾞ"));
    EXPECT_TRUE(Has(lines, "ﾚﾍﾞﾙ(R)  最小:10 最大:266"));
    EXPECT_TRUE(Has(lines, "ﾚﾍﾞﾙ(G)  最小:0 最大:1"));  // 0.5 and 1.25 without decimals, rounded
    EXPECT_TRUE(Has(lines, "ﾚﾍﾞﾙ(B)  最小:-3 最大:1000"));
}

TEST(ImageInfoTextTest, StatisticsOfEveryPlaneWithProgress)
{
    COmbImage img = MakeRamp(3, 4, 3);
    CRecordingWindow main;
    const std::vector<std::string> lines = Lines(img, nullptr, true, main.GetSafeHwnd());
    // Plane p: 100 p .. 100 p + 32, mean 100 p + 16.
    EXPECT_TRUE(Has(lines, "ﾋﾟｸｾﾙ(R) 最小:0 最大:32 平均:16"));
    EXPECT_TRUE(Has(lines, "ﾋﾟｸｾﾙ(G) 最小:100 最大:132 平均:116"));
    EXPECT_TRUE(Has(lines, "ﾋﾟｸｾﾙ(B) 最小:200 最大:232 平均:216"));

    std::vector<std::pair<WPARAM, LPARAM>> progress;
    for (const auto& m : main.Messages()) {
        ASSERT_EQ(m.message, UM_MAIN_PROGRESS);
        // In the opening message, with wParam 0, lParam is a pointer to the text and differs from
        // run to run. It is replaced by 0 here, and the text is checked separately below.
        progress.emplace_back(m.wParam, m.wParam == 0 ? 0 : m.lParam);
    }
    // One message for each of the four rows in three planes, between an opening and a closing one.
    // A plane takes 33 of the 99 points: its rows end at 8.25, 16.5, 24.75 and 33, reported as 8,
    // 16, 25 and 33. The next planes add 33 and 66 to these, hence 41 and 74.
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {0, 0}, {1, 8}, {1, 16}, {1, 25}, {1, 33}, {1, 41}, {1, 49}, {1, 58}, {1, 66},
        {1, 74}, {1, 82}, {1, 91}, {1, 99}, {2, 0}};
    EXPECT_EQ(progress, expected);
    // Reads the text through the recorded pointer after Lines has returned, so the text has to
    // outlive that call.
    EXPECT_STREQ(reinterpret_cast<const char*>(main.Messages().front().lParam), "画像情報取得中...");

    // Shift held: neither the lines nor the messages.
    main.Clear();
    EXPECT_FALSE(HasPrefix(Lines(img, nullptr, false, main.GetSafeHwnd()), "ﾋﾟｸｾﾙ"));
    EXPECT_TRUE(main.Messages().empty());
}

TEST(ImageInfoTextTest, PixelsThatAreNotNumbersAreLeftOutOfTheStatistics)
{
    COmbImage img = MakeRamp(2, 2, 1);  // 0, 1, 10, 11
    // Replaces the value 0, so the minimum has to become 1. The mean is (1 + 10 + 11) / 3: the
    // pixel is missing from the count as well as from the sum, where it would have turned the
    // whole result into NaN.
    img.SetPixelGrayRaw(0, 0, std::numeric_limits<float>::quiet_NaN(), 0);
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    CImageInfoText::GetMinMaxAvg(img, 0, 1, nullptr, &minimum, &maximum, &mean);
    EXPECT_EQ(minimum, 1.0);
    EXPECT_EQ(maximum, 11.0);
    EXPECT_DOUBLE_EQ(mean, 22.0 / 3.0);
}

TEST(ImageInfoTextTest, StatisticsOfAnIntegerImageReadItsRawValues)
{
    COmbImage img(16, 2, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
    // Written as shorts straight into the pixel memory, row by row: index 2 goes to (0, 1). The
    // sum is 912, and 912 / 4 = 228. The negative value shows that the pixels are read as signed.
    const short values[] = {-300, 7, 1200, 5};
    for (int i = 0; i < 4; ++i) {
        *static_cast<short*>(img.GetImageAdr(i % 2, i / 2, 0)) = values[i];
    }
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    CImageInfoText::GetMinMaxAvg(img, 0, 1, nullptr, &minimum, &maximum, &mean);
    EXPECT_EQ(minimum, -300.0);
    EXPECT_EQ(maximum, 1200.0);
    EXPECT_DOUBLE_EQ(mean, 228.0);
}

TEST(ImageInfoTextTest, ReferencePoints)
{
    COmbImage img = MakeRamp(2, 2, 1);
    img.InitStdPt();
    // After InitStdPt no point counts as set, so no line is written.
    EXPECT_FALSE(HasPrefix(Lines(img, nullptr, false), "基準点"));
    img.SetStdPt(0, CfPoint(12.34, 7.5));
    img.SetStdPt(1, CfPoint(100.0, 0.06));
    const std::vector<std::string> lines = Lines(img, nullptr, false);
    ASSERT_GE(lines.size(), 2u);
    // Coordinates are rounded to one decimal: 12.34 becomes 12.3 and 0.06 becomes 0.1. The note
    // about the centre of rotation belongs to point 0 alone.
    EXPECT_EQ(lines[lines.size() - 2], "基準点   X=12.3, Y=7.5 (回転中心)");
    EXPECT_EQ(lines.back(), "基準点   X=100.0, Y=0.1");
}

TEST(ImageInfoTextTest, FileInfoFromTheFileSystem)
{
    TempDir dir;
    const std::string path = dir.file("a.fts");
    {
        // The inner block closes the stream, so all 2880 bytes are in the file before its size is
        // asked for.
        std::ofstream out(path, std::ios::binary);
        out << std::string(2880, ' ');
    }
    ImageFileInfo info;
    ASSERT_EQ(CImageInfoText::GetFileInfo(path.c_str(), &info), 1);
    EXPECT_EQ(info.size, 2880u);
    EXPECT_FALSE(info.readOnly);
    // 124 stands for 2024; a date left at zero would read as 1900.
    EXPECT_GE(info.written.tm_year, 124);
    ::chmod(path.c_str(), 0444);
    ASSERT_EQ(CImageInfoText::GetFileInfo(path.c_str(), &info), 1);
    EXPECT_TRUE(info.readOnly);
    // A missing file and an empty path both give 0, against 1 for a file that was read.
    EXPECT_EQ(CImageInfoText::GetFileInfo(dir.file("missing.fts").c_str(), &info), 0);
    EXPECT_EQ(CImageInfoText::GetFileInfo("", &info), 0);
}

// A file whose write time was set back (as a copy that keeps its times
// has), then made read-only (which moves its change time to now): its
// creation is its birth as the file system tells it, or where the file
// system keeps none its last write, never the change of mode.
TEST(ImageInfoTextTest, CreationIsTheBirthOrElseTheLastWriteNeverTheChange)
{
    TempDir dir;
    const std::string path = dir.file("copied.fts");
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(2880, ' ');
    }
    struct timespec times[2] {};
    // Element 0 is the access time and element 1 the write time. A date years back keeps the write
    // time clearly apart from the birth and the change of mode, which both happen during the test.
    times[0].tv_sec = times[1].tv_sec = 1577880000;  // 2020-01-01 12:00 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx), 0);
    // The mask tells whether the file system supplied a birth time; without that bit the field
    // must not be used, and the write time set above is expected.
    const time_t expected = (sx.stx_mask & STATX_BTIME) ? static_cast<time_t>(sx.stx_btime.tv_sec) : times[1].tv_sec;
    std::tm local {};
    localtime_r(&expected, &local);

    ImageFileInfo info;
    ASSERT_EQ(CImageInfoText::GetFileInfo(path.c_str(), &info), 1);
    // Comparing through mktime reduces both to seconds and ignores the weekday and day of year
    // fields.
    EXPECT_EQ(std::mktime(&info.created), std::mktime(&local));
    std::tm written = info.written;
    EXPECT_EQ(std::mktime(&written), times[1].tv_sec);
}

TEST(ImageFileInfoTest, AFifoOrADeviceHasNoFileInformation)
{
    TempDir dir;
    const std::string path = dir.file("special.fts");
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        // Both kinds are planted at the same path, so the second call has to cope with what the
        // first one left there.
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        ImageFileInfo info{};
        // Opening a FIFO for reading can wait without end for a writer. The call is therefore
        // first made under EndsWithin, and only after it is known to return is it made directly
        // for its result.
        ASSERT_TRUE(non_regular_files::EndsWithin([&] { CImageInfoText::GetFileInfo(path.c_str(), &info); }))
            << non_regular_files::Name(kind);
        EXPECT_EQ(CImageInfoText::GetFileInfo(path.c_str(), &info), 0) << non_regular_files::Name(kind);
    }
}

}  // namespace
