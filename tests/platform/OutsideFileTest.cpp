/*
 * Checks how paths that may name something other than a plain file are opened and read, and how
 * the program's own folders are made when a link stands in their place. The tests that touch the
 * disk work in a temporary folder, where they plant files, links, FIFOs or folders and then
 * compare both the returned values and what is left on disk. Reads that could block run through
 * EndsWithin, so a hang shows up as a failed expectation. The folder tests go on to names: which
 * ones may be used as a single path part, and how they are shown.
 */
#include "DataFolder.h"
#include "OutsideFile.h"
#include "OwnFolder.h"
#include "PrivateProfile.h"
#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using outside_file::Error;
using non_regular_files::Kind;

struct Reader {
    const char* name;
    std::function<void(const std::string& path)> read;
};

// Every way this layer reads a file from outside.
const std::vector<Reader>& Readers()
{
    // Built on the first call and handed out by reference. A new way of reading joins the hang
    // test by getting an entry here.
    static const std::vector<Reader> readers = {
        {"outside_file::Read",
         [](const std::string& p) {
             std::string s;
             // With no size limit, a link to /dev/zero cannot be stopped by its length; it has to
             // be turned away for what it is.
             outside_file::Read(p.c_str(), outside_file::kNoLimit, s);
         }},
        {"outside_file::OpenStream",
         [](const std::string& p) {
             // A null stream is an accepted outcome. One that does open is drained to its end,
             // because the hang could sit in the reading as well as in the opening.
             if (std::FILE* f = outside_file::OpenStream(p.c_str())) {
                 char buffer[4096];
                 while (std::fread(buffer, 1, sizeof buffer, f) > 0) {
                 }
                 std::fclose(f);
             }
         }},
        {"GetPrivateProfileString",
         [](const std::string& p) {
             char value[64];
             GetPrivateProfileString("General", "ID", "", value, sizeof value, p.c_str());
         }},
    };
    return readers;
}

TEST(OutsideFileTest, NoReaderHangsOnAFifoOrALinkToDevZero)
{
    TempDir dir;
    const std::string path = dir.file("data.txt");
    for (const Kind kind : {Kind::kFifo, Kind::kZeroLink}) {
        // Both kinds are planted at the same path, so the second Plant has to take the place of
        // the FIFO left by the first.
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        for (const Reader& reader : Readers()) {
            // Only the return of the call counts here, not its result. A plain open of a FIFO
            // waits for a writer, and /dev/zero never reaches an end.
            EXPECT_TRUE(non_regular_files::EndsWithin([&] { reader.read(path); }))
                << reader.name << " on a " << non_regular_files::Name(kind);
        }
    }
}

TEST(OutsideFileTest, OnlyARegularFileIsReadAndItsSizeIsBounded)
{
    TempDir dir;
    const std::string file = dir.file("file.txt");
    // The explicit length 5 keeps the NUL in the middle; built from a plain C string, the content
    // would stop at "ab".
    TempDir::WriteBytes(file, std::string("ab\0cd", 5));
    const std::string fifo = dir.file("fifo");
    ASSERT_TRUE(non_regular_files::Plant(fifo, Kind::kFifo));
    const std::string zero = dir.file("zero");
    ASSERT_TRUE(non_regular_files::Plant(zero, Kind::kZeroLink));
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    struct Case {
        std::string path;
        long long limit;
        bool read;
        Error error;
    };
    // The limit is inclusive: the 5-byte file passes with limit 5 and is too large with limit 4. A
    // folder counts as not regular, while an empty path is reported like a missing one.
    const Case cases[] = {
        {file, 5, true, Error::kNone},
        {link, 5, true, Error::kNone},  // a link to a regular file is followed
        {file, 4, false, Error::kTooLarge},
        {fifo, 100, false, Error::kNotRegular},
        {zero, 100, false, Error::kNotRegular},
        {dir.path().string(), 100, false, Error::kNotRegular},
        {dir.file("missing"), 100, false, Error::kMissing},
        {"", 100, false, Error::kMissing},
    };
    for (const Case& c : cases) {
        // A marker that a refused read must leave in place.
        std::string bytes = "old";
        Error error = Error::kNone;
        ASSERT_TRUE(non_regular_files::EndsWithin([&] { outside_file::Read(c.path.c_str(), c.limit, bytes, &error); }))
            << c.path;
        // The second read lands in a string the first may already have filled, so it must replace
        // the content: appending would leave 10 bytes instead of 5.
        EXPECT_EQ(outside_file::Read(c.path.c_str(), c.limit, bytes, &error), c.read) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(bytes, c.read ? std::string("ab\0cd", 5) : std::string("old")) << c.path;
        // IsRegular knows no limit, so the file that was too large to read is still regular.
        EXPECT_EQ(outside_file::IsRegular(c.path.c_str()), c.read || c.error == Error::kTooLarge) << c.path;
    }
}

TEST(OutsideFileTest, AnOpenedFileReadsInBlockingMode)
{
    TempDir dir;
    const std::string file = dir.file("file.txt");
    TempDir::WriteBytes(file, "x");
    const int fd = outside_file::Open(file.c_str());
    ASSERT_GE(fd, 0);
    // Callers get a descriptor whose reads wait for data, so O_NONBLOCK must be clear by the time
    // Open returns.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
}

TEST(OwnFolderTest, AFolderLinkIsReplacedByARealFolderAndItsTargetKept)
{
    TempDir dir;
    const std::string outside = dir.file("outside");
    fs::create_directory(outside);
    TempDir::WriteBytes(outside + "/kept.txt", "kept");
    const std::string own = dir.file("Temp");
    ASSERT_EQ(::symlink(outside.c_str(), own.c_str()), 0);

    EXPECT_TRUE(own_folder::IsLink(own.c_str()));
    // A trailing slash makes the system resolve the link and look at its target, so this form
    // needs handling of its own to be seen as a link.
    EXPECT_TRUE(own_folder::IsLink((own + "/").c_str()));
    EXPECT_FALSE(own_folder::IsReal(own.c_str()));
    EXPECT_TRUE(own_folder::MakeReal(own.c_str()));
    EXPECT_FALSE(own_folder::IsLink(own.c_str()));
    EXPECT_TRUE(own_folder::IsReal(own.c_str()));
    // Empty means the name no longer leads to the outside folder, which still holds kept.txt.
    EXPECT_TRUE(fs::is_empty(own));
    EXPECT_EQ(TempDir::ReadBytes(outside + "/kept.txt"), "kept");

    // A dangling link, a missing folder and a folder already there.
    const std::string dangling = dir.file("Mask");
    // The target does not exist, yet the link occupies the name, so a bare mkdir would fail with
    // EEXIST.
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_TRUE(own_folder::MakeReal(dangling.c_str()));
    EXPECT_TRUE(own_folder::IsReal(dangling.c_str()));
    EXPECT_TRUE(own_folder::MakeReal(dir.file("New").c_str()));
    // Repeating the call on a folder that is already real succeeds too.
    EXPECT_TRUE(own_folder::MakeReal(dir.file("New").c_str()));
    EXPECT_TRUE(own_folder::IsReal(dir.file("New").c_str()));
    // A file at the name stays a file.
    TempDir::WriteBytes(dir.file("file"), "x");
    EXPECT_FALSE(own_folder::MakeReal(dir.file("file").c_str()));
    EXPECT_EQ(TempDir::ReadBytes(dir.file("file")), "x");
}

TEST(OwnFolderTest, APlainNameNeverLeadsOutOfItsFolder)
{
    struct Case {
        std::string name;
        bool plain;
    };
    // Dots are refused only as the whole name, so "..x" passes. The names with a NUL are given by
    // length: cut at the NUL, both would read as the harmless "A".
    const Case cases[] = {
        {"ABC001", true},          {"2003 AB1", true},  {"..x", true},         {"", false},
        {".", false},              {"..", false},       {"../../x", false},    {"a/b", false},
        {"a\\b", false},           {std::string("A\0/../../x", 10), false},    {"tab\there", false},
        {std::string("A\0", 2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(own_folder::IsPlainName(c.name), c.plain) << c.name;
    }
}

TEST(OwnFolderTest, AShownNameShowsEveryCharacterAndNoTwoNamesAlike)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"DEMO", "DEMO"},
        {"DEMO\t", "DEMO\\t"},
        {"a\nb\rc", "a\\nb\\rc"},
        {"a\\t", "a\\\\t"},  // a backslash and a t, not a tab
        {std::string("A\0B", 3), "A\\x00B"},
        {"\x1b[0m\x7f", "\\x1B[0m\\x7F"},
        {"2003 AB1", "2003 AB1"},
        {"名前ｶﾅ", "名前ｶﾅ"},
        {"caf\xe9", "caf\\xE9"},              // Latin-1, no UTF-8
        {"\xc3\xa9t\xc3", "\xc3\xa9t\\xC3"},  // UTF-8, then a cut sequence
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate is no UTF-8
        {"\xc2\x85", "\\xC2\\x85"},          // U+0085, a control character
        {"\xf0\x9f\x8c\x9f", "\xf0\x9f\x8c\x9f"},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        EXPECT_EQ(own_folder::ShownName(c.name), c.shown) << c.name;
        // insert reports false when the text is already in the set, which would mean that two
        // different names are shown alike.
        EXPECT_TRUE(seen.insert(own_folder::ShownName(c.name)).second) << c.name;
    }
    // The tab and its escape, side by side, stay apart.
    EXPECT_NE(own_folder::ShownName("DEMO\t"), own_folder::ShownName("DEMO\\t"));
    // A trailing tab must not vanish, or the name would look like plain DEMO.
    EXPECT_NE(own_folder::ShownName("DEMO\t"), own_folder::ShownName("DEMO"));
}

TEST(OwnFolderTest, TheDataFolderIsRefusedWhenALinkStandsAtItsName)
{
    TempDir dir;
    const std::string outside = dir.file("outside");
    fs::create_directories(outside);
    fs::create_directories(dir.file("data/Quenwick"));
    ASSERT_EQ(::symlink(outside.c_str(), dir.file("data/Quenwick/VarkolinChart").c_str()), 0);
    // The value is copied because the pointer from getenv may no longer hold after setenv. Whether
    // it was null is kept apart, so that an unset variable is unset again rather than left empty.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    // EXPECT rather than ASSERT from here on: an early return would skip the restoring of the
    // environment below.
    EXPECT_FALSE(CreateUserDataFolder("VarkolinChart"));
    EXPECT_TRUE(CreateUserDataFolder("VarkolinPro"));
    if (old) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    // Unlike MakeReal, this call leaves the link standing.
    EXPECT_TRUE(fs::is_symlink(dir.file("data/Quenwick/VarkolinChart")));
}

}  // namespace
