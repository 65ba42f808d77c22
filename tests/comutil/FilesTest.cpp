// File names, directory entries and files of ombcom.
#include "OmbCom.h"

#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

struct PathCase {
    const char* path;
    const char* folder;
    const char* base;
    const char* file;
    const char* ext;
};
const PathCase kPathCases[] = {
#include "comutil/path_cases.inc"
};

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PathTest, SplitsPathsAtSeparatorsOutsideDoubleByteCharacters)
{
    char buffer[260];
    for (const PathCase& c : kPathCases) {
        GetPathName(c.path, buffer);
        EXPECT_STREQ(buffer, c.folder) << c.path;
        GetBaseFileName(c.path, buffer);
        EXPECT_STREQ(buffer, c.base) << c.path;
        GetFileName(c.path, buffer);
        EXPECT_STREQ(buffer, c.file) << c.path;
        GetExtension(c.path, buffer);
        EXPECT_STREQ(buffer, c.ext) << c.path;
    }
    GetBaseFileName("", buffer);
    EXPECT_STREQ(buffer, "");
    GetPathName("/data/run/a.fts", buffer);
    EXPECT_STREQ(buffer, "/data/run/");
}

TEST(PathTest, SetExtensionReplacesOnlyTheExtension)
{
    char path[260] = "C:\\data\\image.fts";
    EXPECT_EQ(SetExtension(path, "txt"), 1);
    EXPECT_STREQ(path, "C:\\data\\image.txt");
    EXPECT_EQ(SetExtension(path, ".log"), 1);
    EXPECT_STREQ(path, "C:\\data\\image.log");
    char bare[260] = "/tmp/v.1/name";
    EXPECT_EQ(SetExtension(bare, "ini"), 1);
    EXPECT_STREQ(bare, "/tmp/v.1/name.ini");
    char table[260] = "\x95\x5C.dat";
    EXPECT_EQ(SetExtension(table, "bak"), 1);
    EXPECT_STREQ(table, "\x95\x5C.bak");
    char empty[260] = "";
    EXPECT_EQ(SetExtension(empty, "txt"), 0);
    // A result longer than a path buffer is refused and the path kept.
    char longPath[260];
    std::memset(longPath, 'a', 255);
    longPath[255] = '\0';
    EXPECT_EQ(SetExtension(longPath, "extension"), 0);
    EXPECT_EQ(std::strlen(longPath), 255u);
}

TEST(PathTest, ModulePathIsTheFolderOfTheModule)
{
    char buffer[260];
    ASSERT_EQ(GetModulePathName(nullptr, buffer), 1);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string exe(self, static_cast<size_t>(n));
    EXPECT_EQ(std::string(buffer), exe.substr(0, exe.rfind('/') + 1));

    void* lib = dlopen("libombcom.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(GetModulePathName(static_cast<HINSTANCE>(lib), buffer), 1);
    EXPECT_EQ(std::string(buffer).back(), '/');
    EXPECT_TRUE(IsFileExist((std::string(buffer) + "libombcom.so").c_str()));
    dlclose(lib);
}

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.txt", "B.TXT", "c.dat", "notes"}) {
            WriteFile(dir.file(name), "x");
        }
    }
    std::vector<std::string> Names(HGLOBAL block, int count)
    {
        std::vector<std::string> names;
        const char* bytes = static_cast<const char*>(GlobalLock(block));
        for (int i = 0; i < count; ++i) {
            names.emplace_back(bytes + i * DIRECTORY_ENTRY_SIZE);
            EXPECT_EQ(bytes[i * DIRECTORY_ENTRY_SIZE + DIRECTORY_ENTRY_NAME], 0);
        }
        GlobalUnlock(block);
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
};

TEST_F(DirectoryTest, EntriesMatchingAPattern)
{
    int count = -1;
    HGLOBAL block = GetDirectoryEntries((dir.path().string() + "/*.txt").c_str(), &count);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(GlobalSize(block), 2u * DIRECTORY_ENTRY_SIZE);
    EXPECT_EQ(Names(block, count), (std::vector<std::string>{"B.TXT", "a.txt"}));
    GlobalFree(block);

    // "*.*" matches every name, "." and ".." included; a backslash works
    // as the separator too.
    block = GetFileNames((dir.path().string() + "\\").c_str(), "*.*", &count);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Names(block, count), (std::vector<std::string>{".", "..", "B.TXT", "a.txt", "c.dat", "notes"}));
    GlobalFree(block);

    block = GetDirectoryEntries((dir.path().string() + "/?.dat").c_str(), &count);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Names(block, count), (std::vector<std::string>{"c.dat"}));
    GlobalFree(block);
}

TEST_F(DirectoryTest, NoMatchGivesNullAndZero)
{
    int count = -1;
    EXPECT_EQ(GetDirectoryEntries((dir.path().string() + "/*.none").c_str(), &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetDirectoryEntries((dir.path().string() + "/missing/*").c_str(), &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(DirectoryTest, RandomPicksHandOutEveryEntryOnceThenStartOver)
{
    int count = 0;
    HGLOBAL block = GetFileNames((dir.path().string() + "/").c_str(), "*", &count);
    ASSERT_EQ(count, 6);
    for (unsigned seed : {1u, 2u, 38u}) {
        std::srand(seed);
        for (int round = 0; round < 2; ++round) {
            std::set<std::string> seen;
            char buffer[260];
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(GetDirectoryEntry(block, count, buffer), 1);
                seen.insert(buffer);
            }
            EXPECT_EQ(seen.size(), static_cast<size_t>(count)) << "seed " << seed << " round " << round;
        }
    }
    GlobalFree(block);
}

TEST(DirectoryEntryTest, AnEmptyListGivesNothing)
{
    char buffer[260] = "keep";
    EXPECT_EQ(GetDirectoryEntry(nullptr, 0, buffer), 0);
    HGLOBAL block = GlobalAlloc(GHND, DIRECTORY_ENTRY_SIZE);
    EXPECT_EQ(GetDirectoryEntry(block, 0, buffer), 0);
    // A count larger than the block is refused too.
    EXPECT_EQ(GetDirectoryEntry(block, 3, buffer), 0);
    EXPECT_STREQ(buffer, "keep");
    GlobalFree(block);
}

TEST(FileTest, ExistenceSizeAndFlush)
{
    TempDir dir;
    const std::string file = dir.file("data.bin");
    WriteFile(file, std::string(1234, 'x'));
    EXPECT_EQ(IsFileExist(file.c_str()), 1);
    EXPECT_EQ(DoesFileExist(file.c_str()), 1);
    EXPECT_EQ(IsFileExist(dir.file("none").c_str()), 0);
    EXPECT_EQ(DoesFileExist(""), 0);
    EXPECT_EQ(IsFileExist(dir.path().c_str()), 0);
    EXPECT_EQ(GetFileSizeByName(file.c_str()), 1234u);
    EXPECT_EQ(GetFileSizeByName(dir.file("none").c_str()), 0u);
    EXPECT_EQ(FlushFile(file.c_str()), 1);
    EXPECT_EQ(FlushFile(dir.file("none").c_str()), 0);
}

TEST(FileTest, InformationAndTimes)
{
    TempDir dir;
    const std::string older = dir.file("older");
    const std::string newer = dir.file("newer");
    WriteFile(older, "1");
    WriteFile(newer, "22");
    struct utimbuf t1 {1000000000, 1000000000};
    struct utimbuf t2 {1000000100, 1000000100};
    utime(older.c_str(), &t1);
    utime(newer.c_str(), &t2);

    FILETIME time{};
    ASSERT_EQ(GetFileTimeByName(older.c_str(), &time), 1);
    // 2001-09-09 01:46:40 UTC in 100 ns since 1601.
    const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    EXPECT_EQ(ticks, (1000000000ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_EQ(CompareFileTimeByName(older.c_str(), newer.c_str()), -1);
    EXPECT_EQ(CompareFileTimeByName(newer.c_str(), older.c_str()), 1);
    EXPECT_EQ(CompareFileTimeByName(older.c_str(), older.c_str()), 0);
    EXPECT_EQ(CompareFileTimeByName(older.c_str(), dir.file("none").c_str()), 0);

    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_EQ(GetFileInformationByName(newer.c_str(), &info), 1);
    EXPECT_EQ(info.nFileSizeLow, 2u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    chmod(newer.c_str(), 0444);
    ASSERT_EQ(GetFileInformationByName(newer.c_str(), &info), 1);
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileInformationByName(dir.file("none").c_str(), &info), 0);
}

class LineTest : public ::testing::Test {
protected:
    int Open(const std::string& bytes)
    {
        WriteFile(dir.file("lines.txt"), bytes);
        fd = open(dir.file("lines.txt").c_str(), O_RDONLY);
        return fd;
    }
    void TearDown() override
    {
        if (fd >= 0) close(fd);
    }
    TempDir dir;
    int fd = -1;
};

TEST_F(LineTest, NfgetsReadsLinesAndCountsADroppedCarriageReturn)
{
    Open("first\r\nsecond\nlast");
    char buffer[64];
    EXPECT_EQ(nFgets(buffer, sizeof buffer, fd), 7);  // "first\n" plus the dropped CR
    EXPECT_STREQ(buffer, "first");
    EXPECT_EQ(nFgets(buffer, sizeof buffer, fd), 7);
    EXPECT_STREQ(buffer, "second");
    // The last line keeps its last character.
    EXPECT_EQ(nFgets(buffer, sizeof buffer, fd), 4);
    EXPECT_STREQ(buffer, "last");
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(nFgets(buffer, sizeof buffer, fd), 0);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(LineTest, NfgetsOnAnEmptyFileLeavesTheBuffer)
{
    Open("");
    char buffer[8] = "same";
    EXPECT_EQ(nFgets(buffer, sizeof buffer, fd), 0);
    EXPECT_STREQ(buffer, "same");
    EXPECT_EQ(nFgets(buffer, sizeof buffer, -1), 0);
}

TEST_F(LineTest, AFullBufferEndsInAZero)
{
    Open("abcdefgh\n");
    char buffer[5];
    EXPECT_EQ(ReadFileLine(HandleFromFd(fd), buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(ReadFileLine(HandleFromFd(fd), buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "fgh");
}

TEST(ParseLineTest, FieldsOfALine)
{
    char line[] = "name, 12 ,\"\" ,\" x\",last";
    char* fields[20];
    ASSERT_EQ(ParseFileLine(fields, line), 1);
    EXPECT_STREQ(fields[0], "name");
    EXPECT_STREQ(fields[1], "12");
    EXPECT_EQ(fields[2], nullptr);  // empty
    EXPECT_EQ(fields[3], nullptr);  // begins with a blank
    EXPECT_STREQ(fields[4], "last");
    for (int i = 5; i < 20; ++i) {
        EXPECT_EQ(fields[i], nullptr);
    }
    EXPECT_EQ(ParseFileLine(fields, nullptr), 0);
}

TEST(FileInformationTest, AFifoOrADeviceIsNoFileAndNothingWaitsOnIt)
{
    TempDir dir;
    const std::string path = dir.file("special.dat");
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        ASSERT_TRUE(non_regular_files::EndsWithin([&] {
            IsFileExist(path.c_str());
            DoesFileExist(path.c_str());
            FlushFile(path.c_str());
            BY_HANDLE_FILE_INFORMATION info{};
            GetFileInformationByName(path.c_str(), &info);
            FILETIME time{};
            GetFileTimeByName(path.c_str(), &time);
            GetFileSizeByName(path.c_str());
        })) << non_regular_files::Name(kind);
        EXPECT_EQ(IsFileExist(path.c_str()), 0) << non_regular_files::Name(kind);
        EXPECT_EQ(DoesFileExist(path.c_str()), 0) << non_regular_files::Name(kind);
        EXPECT_EQ(FlushFile(path.c_str()), 0) << non_regular_files::Name(kind);
    }
}

}  // namespace
