// Several files replaced as one (CAtomicGroup): held back until the group
// is committed, nothing changed when it is dropped, and a journal that
// names files outside its folder is not carried out.
#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "IniFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every name in the folder, hidden ones included.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

class AtomicGroupTest : public ::testing::Test {
protected:
    AtomicGroupTest()
    {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "other.txt"}) {
            TempDir::WriteBytes(dir.file(name), std::string("old ") + name);
        }
    }
    // A group owning a.txt to c.txt and the work names ~*.
    CAtomicGroup Group() const
    {
        const std::string folder = dir.path().lexically_normal().string();
        return CAtomicGroup(dir.file(".journal"), [folder](const std::string& path) {
            const fs::path p(path);
            const std::string name = p.filename().string();
            return p.parent_path().string() == folder && (name[0] == '~' || name == "a.txt" || name == "b.txt" ||
                                                        name == "c.txt");
        });
    }
    std::string Read(const char* name) const { return TempDir::ReadBytes(dir.file(name)); }

    TempDir dir;
};

TEST_F(AtomicGroupTest, SavesRemovalsAndRenamesAreCarriedOutTogetherAtCommit)
{
    const std::set<std::string> names = Names(dir.path());
    CAtomicGroup group = Group();
    EXPECT_TRUE(CAtomicFile::Replace(dir.file("a.txt").c_str(), "new a"));
    EXPECT_TRUE(inifile::Write(dir.file("b.txt"), "S", "k", "v"));
    EXPECT_TRUE(CAtomicFile::Replace(dir.file("~work").c_str(), "new c"));
    EXPECT_TRUE(CAtomicGroup::RemoveFile(dir.file("c.txt")));
    EXPECT_TRUE(CAtomicGroup::RenameFile(dir.file("~work"), dir.file("c.txt")));
    // Not the group's: at once.
    EXPECT_TRUE(CAtomicFile::Replace(dir.file("other.txt").c_str(), "new other"));
    EXPECT_EQ(Read("other.txt"), "new other");
    // The group's files are the old ones until the commit.
    EXPECT_EQ(Read("a.txt"), "old a.txt");
    EXPECT_EQ(Read("b.txt"), "old b.txt");
    EXPECT_EQ(Read("c.txt"), "old c.txt");
    EXPECT_FALSE(inifile::Read(dir.file("b.txt"), "S", "k").has_value());
    // A held file is no leftover for another replacement's clean-up.
    CAtomicFile::RemoveStaleTemporaries(dir.file("a.txt").c_str());
    ASSERT_TRUE(group.Commit());
    EXPECT_EQ(Read("a.txt"), "new a");
    EXPECT_EQ(inifile::Read(dir.file("b.txt"), "S", "k").value_or(""), "v");
    EXPECT_EQ(Read("c.txt"), "new c");
    // No temporary file, work name or journal left.
    EXPECT_EQ(Names(dir.path()), names);
}

TEST_F(AtomicGroupTest, DroppedGroupChangesNothing)
{
    const std::set<std::string> names = Names(dir.path());
    {
        CAtomicGroup group = Group();
        EXPECT_TRUE(CAtomicFile::Replace(dir.file("a.txt").c_str(), "new a"));
        EXPECT_TRUE(CAtomicGroup::RemoveFile(dir.file("b.txt")));
    }
    EXPECT_EQ(Read("a.txt"), "old a.txt");
    EXPECT_EQ(Read("b.txt"), "old b.txt");
    EXPECT_EQ(Names(dir.path()), names);
    // Without a group, at once.
    EXPECT_TRUE(CAtomicGroup::RemoveFile(dir.file("b.txt")));
    EXPECT_FALSE(fs::exists(dir.file("b.txt")));
}

TEST_F(AtomicGroupTest, JournalNamingFilesElsewhereIsNotCarriedOut)
{
    const TempDir elsewhere;
    TempDir::WriteBytes(elsewhere.file("victim"), "kept");
    const std::string journal = std::string("VRK-REPLACE-GROUP 1\n") + "D" + '\0' + elsewhere.file("victim") + '\0' +
                                "E" + '\0';
    TempDir::WriteBytes(dir.file(".journal"), journal);
    EXPECT_TRUE(CAtomicGroup::Recover(dir.file(".journal")));
    EXPECT_EQ(TempDir::ReadBytes(elsewhere.file("victim")), "kept");
    EXPECT_FALSE(fs::exists(dir.file(".journal")));
    // The same entry for a file of its own folder is carried out.
    const std::string own = std::string("VRK-REPLACE-GROUP 1\n") + "D" + '\0' + dir.file("c.txt") + '\0' + "E" + '\0';
    TempDir::WriteBytes(dir.file(".journal"), own);
    EXPECT_TRUE(CAtomicGroup::Recover(dir.file(".journal")));
    EXPECT_FALSE(fs::exists(dir.file("c.txt")));
    EXPECT_FALSE(fs::exists(dir.file(".journal")));
}

}  // namespace
