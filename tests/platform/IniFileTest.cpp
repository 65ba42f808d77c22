#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "FullDisk.h"
#include "IniFile.h"
#include "PrivateProfile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

std::string Get(const std::string& file, const char* section, const char* key, const char* def = "<default>")
{
    char buf[4096];
    GetPrivateProfileString(section, key, def, buf, sizeof buf, file.c_str());
    return buf;
}

class IniFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string file = dir.file("test.ini");
};

struct ReadCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    const char* expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsValueByPrivateProfileRules)
{
    TempDir dir;
    const std::string file = dir.file("read.ini");
    TempDir::WriteBytes(file, GetParam().content);
    EXPECT_EQ(Get(file, GetParam().section, GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[General]\r\nID=abc\r\n", "General", "ID", "abc"},
        ReadCase{"SectionNameCase", "[General]\r\nID=abc\r\n", "GENERAL", "ID", "abc"},
        ReadCase{"KeyNameCase", "[General]\r\nObsStartJd=1\r\n", "general", "obsstartjd", "1"},
        ReadCase{"SpacesAroundEquals", "[S]\r\n  Key   =   some value  \r\n", "S", "Key", "some value"},
        ReadCase{"SpacesInHeader", "  [ S ]  \r\nKey=v\r\n", "S", "Key", "v"},
        ReadCase{"DuplicateKeyFirstWins", "[S]\r\nK=first\r\nK=second\r\n", "S", "K", "first"},
        ReadCase{"DuplicateSectionFirstWins", "[S]\r\nK=first\r\n[S]\r\nK=second\r\n", "S", "K", "first"},
        ReadCase{"KeyOnlyInSecondDuplicateSection", "[S]\r\nA=1\r\n[S]\r\nK=second\r\n", "S", "K", "<default>"},
        ReadCase{"ValueWithSemicolonAndEquals", "[S]\r\nK=a;b=c\r\n", "S", "K", "a;b=c"},
        ReadCase{"CommentLineIgnored", "[S]\r\n;K=commented\r\nK=real\r\n", "S", "K", "real"},
        ReadCase{"QuotedValue", "[S]\r\nK=\"quoted text\"\r\n", "S", "K", "quoted text"},
        ReadCase{"UnbalancedQuoteKept", "[S]\r\nK=\"open\r\n", "S", "K", "\"open"},
        ReadCase{"LfOnly", "[S]\nA=1\nK=lf\n", "S", "K", "lf"},
        ReadCase{"CrOnly", "[S]\rK=cr\r", "S", "K", "cr"},
        ReadCase{"NoFinalNewline", "[S]\r\nK=last", "S", "K", "last"},
        ReadCase{"EmptyValue", "[S]\r\nK=\r\n", "S", "K", ""},
        ReadCase{"MissingKey", "[S]\r\nA=1\r\n", "S", "K", "<default>"},
        ReadCase{"MissingSection", "[T]\r\nK=1\r\n", "S", "K", "<default>"},
        ReadCase{"KeyBeforeAnySection", "K=orphan\r\n[S]\r\n", "S", "K", "<default>"},
        ReadCase{"KeyInOtherSection", "[S]\r\n[T]\r\nK=t\r\n", "S", "K", "<default>"},
        ReadCase{"Utf8Value", "[Setting]\r\nObsName=国立天文台 Mitaka\r\n", "Setting", "ObsName",
                 "国立天文台 Mitaka"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreatedByReading)
{
    EXPECT_EQ(Get(file, "S", "K", "def"), "def");
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 42, file.c_str()), 42u);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(IniFileTest, SmallBufferCutsValueAndStaysTerminated)
{
    TempDir::WriteBytes(file, "[S]\r\nK=0123456789\r\n");
    char buf[5];
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", buf, sizeof buf, file.c_str()), 4u);
    EXPECT_STREQ(buf, "0123");
}

TEST_F(IniFileTest, LongKeysAndValuesRoundTrip)
{
    const std::string key(3000, 'k');
    const std::string value(20000, 'v');
    ASSERT_TRUE(WritePrivateProfileString("S", key.c_str(), value.c_str(), file.c_str()));
    std::string buf(30000, '\0');
    const DWORD n = GetPrivateProfileString("S", key.c_str(), "", buf.data(), static_cast<DWORD>(buf.size()),
                                            file.c_str());
    EXPECT_EQ(n, value.size());
    EXPECT_EQ(buf.c_str(), value);
}

TEST_F(IniFileTest, IntegerValues)
{
    TempDir::WriteBytes(file, "[S]\r\nA=17\r\nB= -5 \r\nC=12abc\r\nD=abc\r\nE=\r\nF=0x1F\r\n");
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "A", 9, file.c_str())), 17);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "B", 9, file.c_str())), -5);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "C", 9, file.c_str())), 12);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "D", 9, file.c_str())), 0);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "E", 9, file.c_str())), 9);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "F", 9, file.c_str())), 31);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "Missing", 9, file.c_str())), 9);
}

TEST_F(IniFileTest, WritingCreatesFileWithCrLf)
{
    ASSERT_TRUE(WritePrivateProfileString("File", "Owner", "Varkolin", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("File", "ID", "SearchIDFile", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("General", "ID", "ABC", file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file),
              "[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\n\r\n[General]\r\nID=ABC\r\n");
}

TEST_F(IniFileTest, UntouchedLinesStayByteForByte)
{
    const std::string before =
        "; written by hand\n"
        "[General]\n"
        "  ID =  old  \n"
        "Other=keep me ; really\r\n"
        "\n"
        "[View]\r\n"
        "Zoom=2";
    TempDir::WriteBytes(file, before);
    ASSERT_TRUE(WritePrivateProfileString("general", "id", "new", file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file),
              "; written by hand\n"
              "[General]\n"
              "ID=new\n"
              "Other=keep me ; really\r\n"
              "\n"
              "[View]\r\n"
              "Zoom=2");
}

TEST_F(IniFileTest, NewKeyGoesAfterLastKeyOfItsSection)
{
    TempDir::WriteBytes(file, "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "Z", "3", file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file), "[A]\r\nX=1\r\nZ=3\r\n\r\n[B]\r\nY=2\r\n");
}

TEST_F(IniFileTest, AppendingToFileWithoutFinalNewline)
{
    TempDir::WriteBytes(file, "[A]\nX=1");
    ASSERT_TRUE(WritePrivateProfileString("A", "Y", "2", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("B", "Z", "3", file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file), "[A]\nX=1\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n");
}

TEST_F(IniFileTest, DuplicateKeyWriteChangesTheFirstOnly)
{
    TempDir::WriteBytes(file, "[S]\r\nK=1\r\nK=2\r\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "9", file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file), "[S]\r\nK=9\r\nK=2\r\n");
}

TEST_F(IniFileTest, DeletingKeyAndSection)
{
    TempDir::WriteBytes(file, "[A]\r\nX=1\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n\r\n[C]\r\nW=4\r\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "x", nullptr, file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file), "[A]\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n\r\n[C]\r\nW=4\r\n");
    ASSERT_TRUE(WritePrivateProfileString("B", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file), "[A]\r\nY=2\r\n\r\n[C]\r\nW=4\r\n");
    EXPECT_EQ(Get(file, "B", "Z"), "<default>");
    // Deleting what is not there succeeds and changes nothing.
    ASSERT_TRUE(WritePrivateProfileString("B", "Z", nullptr, file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Q", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file), "[A]\r\nY=2\r\n\r\n[C]\r\nW=4\r\n");
}

TEST_F(IniFileTest, DeletingInMissingFileCreatesNothing)
{
    EXPECT_TRUE(WritePrivateProfileString("S", "K", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, file.c_str()));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(IniFileTest, TextThatWouldBreakTheFileIsRefusedAndNothingChanges)
{
    TempDir::WriteBytes(file, "[S]\r\nK=1\r\n");
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "line\r\n[Evil]\r\nX=1", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "A=B", "1", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S]x", "A", "1", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "", "1", file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(file), "[S]\r\nK=1\r\n");
}

TEST_F(IniFileTest, WriteIntoMissingFolderFails)
{
    const std::string missing = dir.file("no/such/folder/x.ini");
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "1", missing.c_str()));
}

TEST_F(IniFileTest, ReplacementIsAtomicAndLeavesNoTemporaryFiles)
{
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "1", file.c_str()));
    const auto inodeBefore = std::filesystem::status(file).permissions();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(WritePrivateProfileString("S", "K", std::to_string(i).c_str(), file.c_str()));
    }
    EXPECT_EQ(Get(file, "S", "K"), "19");
    EXPECT_EQ(std::filesystem::status(file).permissions(), inodeBefore);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, ChangesMadeByAnotherWriterAreSeen)
{
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "ours", file.c_str()));
    EXPECT_EQ(Get(file, "S", "K"), "ours");
    // Same size, rewritten by someone else: the cached copy must not be used.
    TempDir::WriteBytes(file, "[S]\r\nK=them\r\n");
    EXPECT_EQ(Get(file, "S", "K"), "them");
}

// --- Batches -----------------------------------------------------------------------

std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

TEST_F(IniFileTest, ABatchChangesMemoryUntilItsCommitWritesTheWholeFileOnce)
{
    TempDir::WriteBytes(file, "; kept\r\n[List]\r\nCount=2\r\nItem1=a\r\nItem2=b\r\n[Other]\r\nK=1\r\n");
    const auto inode = [this] {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_ino;
    };
    const auto before = inode();
    {
        CPrivateProfileBatch batch(file);
        ASSERT_TRUE(WritePrivateProfileString("List", nullptr, nullptr, file.c_str()));
        ASSERT_TRUE(WritePrivateProfileString("List", "Count", "1", file.c_str()));
        ASSERT_TRUE(WritePrivateProfileString("list", "ITEM1", "c", file.c_str()));
        // The batch reads its own changes; the file is not touched yet.
        EXPECT_EQ(Get(file, "List", "Item2"), "<default>");
        EXPECT_EQ(Get(file, "LIST", "item1"), "c");
        EXPECT_EQ(inode(), before);
        EXPECT_EQ(TempDir::ReadBytes(file), "; kept\r\n[List]\r\nCount=2\r\nItem1=a\r\nItem2=b\r\n[Other]\r\nK=1\r\n");
        // A second batch of the file joins the first.
        {
            CPrivateProfileBatch inner(file);
            ASSERT_TRUE(WritePrivateProfileString("Other", "K", "2", file.c_str()));
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(inode(), before);
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(TempDir::ReadBytes(file), "; kept\r\n[Other]\r\nK=2\r\n\r\n[List]\r\nCount=1\r\nITEM1=c\r\n");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"test.ini"});
}

TEST_F(IniFileTest, ABatchNotCommittedChangesNothingAndOtherFilesAreNotInIt)
{
    TempDir::WriteBytes(file, "[S]\r\nK=1\r\n");
    const std::string other = dir.file("other.ini");
    {
        CPrivateProfileBatch batch(file);
        ASSERT_TRUE(WritePrivateProfileString("S", "K", "2", file.c_str()));
        ASSERT_TRUE(WritePrivateProfileString("S", "K", "3", other.c_str()));
        EXPECT_EQ(Get(other, "S", "K"), "3");
    }
    EXPECT_EQ(TempDir::ReadBytes(file), "[S]\r\nK=1\r\n");
    EXPECT_EQ(Get(file, "S", "K"), "1");
    // A batch that changed nothing writes nothing, not even a missing file.
    const std::string missing = dir.file("missing.ini");
    {
        CPrivateProfileBatch batch(missing);
        EXPECT_EQ(Get(missing, "S", "K"), "<default>");
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A save rebuilds sections whole (removed, then every key written again):
// where the text comes out as it was, nothing is written, so a close
// that changed nothing leaves the file as it was, its time and its inode
// too (and needs no right to write it).
TEST_F(IniFileTest, ABatchWhoseTextComesOutAsItWasWritesNothing)
{
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> keys;  // S's keys written again after its removal
        bool written;
    };
    const Case cases[] = {
        {"the same keys and values", {{"K", "1"}, {"L", "2"}}, false},
        {"a value changed and changed back", {{"K", "5"}, {"L", "2"}, {"K", "1"}}, false},
        {"a value changed", {{"K", "1"}, {"L", "3"}}, true},
        {"a key fewer", {{"K", "1"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir::WriteBytes(file, "[S]\r\nK=1\r\nL=2\r\n\r\n[T]\r\nM=3\r\n");
        inifile::DeleteSection(file, "S");
        for (const char* key : {"K", "L"}) {
            ASSERT_TRUE(inifile::Write(file, "S", key, key[0] == 'K' ? "1" : "2"));
        }
        const std::string bytes = TempDir::ReadBytes(file);
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        {
            inifile::Batch batch(file);
            inifile::DeleteSection(file, "S");
            for (const auto& [key, value] : c.keys) {
                ASSERT_TRUE(inifile::Write(file, "S", key, value));
            }
            EXPECT_TRUE(batch.Commit());
        }
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec != 1000000000 || after.st_ino != before.st_ino, c.written);
        EXPECT_EQ(TempDir::ReadBytes(file) != bytes, c.written);
    }
}

// Inside a group of replacements that owns the file, the disk holds the
// old text until the commit: a later batch that comes back to that text
// still replaces the group's earlier held write, so the last write wins.
TEST_F(IniFileTest, InAGroupALaterBatchBackToTheOldTextReplacesTheEarlierHeldWrite)
{
    TempDir::WriteBytes(file, "[S]\r\nK=1\r\n");
    const std::string name = std::filesystem::path(file).filename().string();
    CAtomicGroup group(CAtomicGroup::Files{dir.path().string(), ".journal",
                                           [name](std::string_view n, bool remove) { return !remove && n == name; },
                                           {""}});
    {
        inifile::Batch batch(file);
        ASSERT_TRUE(inifile::Write(file, "S", "K", "2"));
        EXPECT_TRUE(batch.Commit());
    }
    {
        inifile::Batch batch(file);
        ASSERT_TRUE(inifile::Write(file, "S", "K", "1"));
        EXPECT_TRUE(batch.Commit());
    }
    ASSERT_TRUE(group.Commit());
    EXPECT_EQ(TempDir::ReadBytes(file), "[S]\r\nK=1\r\n");
}

TEST_F(IniFileTest, ListingsGiveEachNameOnceAndInABatchSeeItsCopy)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    TempDir::WriteBytes(file, "[A]\r\nK=1\r\n;C=x\r\nk=2\r\nL=\"q\"\r\n[B]\r\n[a]\r\nM=3\r\n[Drop 1]\r\nX=1\r\n");
    EXPECT_EQ(inifile::Sections(file), (std::vector<std::string>{"A", "B", "Drop 1"}));
    EXPECT_EQ(inifile::Keys(file, " a "), (Pairs{{"K", "1"}, {"L", "q"}}));
    EXPECT_TRUE(inifile::Keys(file, "Missing").empty());
    EXPECT_TRUE(inifile::Sections(dir.file("missing.ini")).empty());
    {
        inifile::Batch batch(file);
        ASSERT_TRUE(inifile::Write(file, "New", "N", "4"));
        EXPECT_EQ(inifile::DeleteSections(file, [](std::string_view name) { return name.starts_with("Drop"); }), 1);
        EXPECT_EQ(inifile::Sections(file), (std::vector<std::string>{"A", "B", "New"}));
        EXPECT_EQ(inifile::Keys(file, "new"), (Pairs{{"N", "4"}}));
        // The file is as it was until the commit.
        EXPECT_EQ(TempDir::ReadBytes(file).find("[New]"), std::string::npos);
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(inifile::Sections(file), (std::vector<std::string>{"A", "B", "New"}));
    EXPECT_EQ(inifile::DeleteSections(file, [](std::string_view) { return false; }), 0);
    EXPECT_EQ(inifile::DeleteSections(dir.file("missing.ini"), [](std::string_view) { return true; }), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.ini")));
}

TEST_F(IniFileTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir::WriteBytes(file, "[S]\r\nK=old\r\n");
    const std::string longValue(200, 'v');
    {
        ScopedFullDisk full;
        EXPECT_FALSE(WritePrivateProfileString("S", "K", longValue.c_str(), file.c_str()));
        CPrivateProfileBatch batch(file);
        ASSERT_TRUE(WritePrivateProfileString("S", "K", longValue.c_str(), file.c_str()));
        EXPECT_FALSE(batch.Commit());
        EXPECT_NE(batch.Error(), 0);
    }
    EXPECT_EQ(TempDir::ReadBytes(file), "[S]\r\nK=old\r\n");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"test.ini"});
}

TEST_F(IniFileTest, ALinkPlantedAtTheFileIsReplacedNotWrittenThrough)
{
    const std::string target = dir.file("elsewhere.txt");
    TempDir::WriteBytes(target, "[S]\r\nK=theirs\r\n");
    std::filesystem::create_symlink(target, file);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "ours", file.c_str()));
    EXPECT_EQ(TempDir::ReadBytes(target), "[S]\r\nK=theirs\r\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_EQ(Get(file, "S", "K"), "ours");
}

// --- The atomic file ------------------------------------------------------------------

TEST(AtomicFileTest, StaleTemporariesOfTheTargetGoAndLiveOnesAndOthersStay)
{
    TempDir dir;
    const std::string target = dir.file("image.fts");
    // Left by a killed writer; another target's; a user's file of a like name.
    TempDir::WriteBytes(dir.file(".image.fts.tmp-a1B2c3"), "stale");
    TempDir::WriteBytes(dir.file(".other.fts.tmp-a1B2c3"), "another file's");
    TempDir::WriteBytes(dir.file(".image.fts.tmp-notours"), "not a temporary name");
    // A link of a temporary's name is not followed, nor removed.
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file(".image.fts.tmp-LiNk00"));
    CAtomicFile live(target.c_str());  // a writer still at work
    ASSERT_TRUE(live.IsReady());
    ASSERT_TRUE(CAtomicFile::Replace(target.c_str(), "new"));
    EXPECT_EQ(TempDir::ReadBytes(target), "new");
    std::set<std::string> expected{"image.fts", ".other.fts.tmp-a1B2c3", ".image.fts.tmp-notours",
                                   ".image.fts.tmp-LiNk00",
                                   std::filesystem::path(live.TempPath()).filename().string()};
    EXPECT_EQ(Names(dir.path()), expected);
    ASSERT_TRUE(live.Write("later", 5));
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(TempDir::ReadBytes(target), "later");
}

TEST(AtomicFileTest, ANewFileTakesTheUsualRightsAndAReplacedOneKeepsItsOwn)
{
    TempDir dir;
    const std::string target = dir.file("a.txt");
    ASSERT_TRUE(CAtomicFile::Replace(target.c_str(), "one"));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(CAtomicFile::Replace(target.c_str(), "two"));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFileTest, AnAbandonedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    const std::string target = dir.file("a.txt");
    TempDir::WriteBytes(target, "old");
    {
        CAtomicFile file(target.c_str());
        ASSERT_TRUE(file.Write("new", 3));
    }
    {
        CAtomicFile file(target.c_str());
        ASSERT_NE(file.Stream(), nullptr);
        std::fputs("through a stream", file.Stream());
    }
    EXPECT_EQ(TempDir::ReadBytes(target), "old");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.txt"});
    int error = 0;
    EXPECT_FALSE(CAtomicFile::Replace(dir.file("no/such/folder/a.txt").c_str(), "x", &error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
