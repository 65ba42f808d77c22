#include "COmbImageIO.h"
#include "IoTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct PathCase {
    const char* path;
    const char* folder;     // GetPathName
    const char* name;       // GetFileName
    const char* base;       // GetBaseFileName
    const char* ext;        // GetExtension
    const char* parent;     // GetParentDirectroy
};

TEST(PathTest, PartsOfAPath)
{
    const PathCase cases[] = {
        {"/img/a.fts", "/img", "a.fts", "a", ".fts", "/img"},
        {"/a.fts", "/", "a.fts", "a", ".fts", ""},
        {"C:\\a.fts", "C:/", "a.fts", "a", ".fts", "C:"},
        {"C:\\dir\\a.fts", "C:/dir", "a.fts", "a", ".fts", "C:/dir"},
        {"dir\\sub/b.c.fits", "dir/sub", "b.c.fits", "b.c", ".fits", "dir/sub"},
        {"data.old/frame", "data.old", "frame", "frame", "", "data.old"},
        {"name", "", "name", "name", "", "name"},
        {"", "", "", "", "", ""},
        {"/dir/", "/dir", "", "", "", "/dir"},
    };
    for (const PathCase& c : cases) {
        const CString p(c.path);
        EXPECT_EQ(COmbImageIO::GetPathName(p), c.folder) << c.path;
        EXPECT_EQ(COmbImageIO::GetFileName(p), c.name) << c.path;
        EXPECT_EQ(COmbImageIO::GetBaseFileName(p), c.base) << c.path;
        EXPECT_EQ(COmbImageIO::GetExtension(p), c.ext) << c.path;
        EXPECT_EQ(COmbImageIO::GetParentDirectroy(p), c.parent) << c.path;
    }
}

TEST(PathTest, SetExtensionReplacesOrAppends)
{
    const struct {
        const char* path;
        const char* ext;
        const char* result;
    } cases[] = {{"/a/b.fts", ".st7", "/a/b.st7"}, {"/a/b", "fts", "/a/b.fts"}, {"/a.d/b", ".fts", "/a.d/b.fts"},
                 {"x.y.z", "", "x.y"}};
    for (const auto& c : cases) {
        CString p(c.path);
        COmbImageIO::SetExtension(p, c.ext);
        EXPECT_EQ(p, c.result) << c.path;
    }
}

TEST(PathTest, ValidFileNames)
{
    for (const char* bad : {"a\"b", "a*b", "a/b", "a:b", "a<b", "a>b", "a?b", "a\\b", "a|b", ""}) {
        EXPECT_EQ(COmbImageIO::IsValidFileName(bad), 0) << bad;
    }
    for (const char* good : {"m31.fts", "表示.fts", "ソフト", "a b-c_d.e"}) {
        EXPECT_EQ(COmbImageIO::IsValidFileName(good), 1) << good;
    }
}

TEST(PathTest, FilterIndexByExtension)
{
    const char* filter = "FITS(*.fts;*.fit)|*.fts;*.fit;*.FITS|SBIG|*.st7|All|*.*||";
    EXPECT_EQ(COmbImageIO::GetFilterIndex(filter, "FTS"), 0);
    EXPECT_EQ(COmbImageIO::GetFilterIndex(filter, "fits"), 0);
    EXPECT_EQ(COmbImageIO::GetFilterIndex(filter, "ST7"), 1);
    EXPECT_EQ(COmbImageIO::GetFilterIndex(filter, "xyz"), -1);
    EXPECT_EQ(COmbImageIO::GetFilterIndex("探索IDﾌｧｲﾙ(*.qpx)|*.qpx;*.QPX||", "qpx"), 0);
}

class FolderTest : public IoTest {};

TEST_F(FolderTest, FilesAndFoldersExist)
{
    const std::string file = Path("f.txt");
    TempDir::WriteBytes(file, "x");
    EXPECT_EQ(COmbImageIO::IsFileExist(file.c_str()), 1);
    EXPECT_EQ(COmbImageIO::IsFileExist(dir.path().c_str()), 0);
    EXPECT_EQ(COmbImageIO::IsFileExist(Path("none").c_str()), 0);
    EXPECT_EQ(COmbImageIO::IsFileExist(""), 0);
    EXPECT_EQ(COmbImageIO::IsDirectoryExist(dir.path().c_str()), 1);
    EXPECT_EQ(COmbImageIO::IsDirectoryExist((dir.path().string() + "/").c_str()), 1);
    EXPECT_EQ(COmbImageIO::IsDirectoryExist(file.c_str()), 0);
    EXPECT_EQ(COmbImageIO::IsDirectoryExist(""), 0);
}

TEST_F(FolderTest, CreateDirectoryMakesMissingParents)
{
    const std::string deep = Path("a\\b/c");
    EXPECT_EQ(COmbImageIO::CreateDirectoryA(deep.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
    EXPECT_EQ(COmbImageIO::CreateDirectoryA(deep.c_str()), 1);  // already there
    TempDir::WriteBytes(Path("file"), "x");
    EXPECT_EQ(COmbImageIO::CreateDirectoryA(Path("file/sub").c_str()), 0);
    EXPECT_EQ(COmbImageIO::CreateDirectoryA("//server/share"), 0);
    EXPECT_EQ(COmbImageIO::CreateDirectoryA("\\\\server\\share"), 0);
    EXPECT_EQ(COmbImageIO::CreateDirectoryA(""), 0);
}

TEST_F(FolderTest, DeleteDirectoryRemovesEverythingButNeverFollowsLinks)
{
    const fs::path root = dir.path() / "project";
    fs::create_directories(root / "Image" / "deep");
    fs::create_directories(dir.path() / "outside");
    TempDir::WriteBytes((root / "a.qpx").string(), "x");
    TempDir::WriteBytes((root / "Image" / "deep" / "b.fts").string(), "x");
    TempDir::WriteBytes((dir.path() / "outside" / "keep.txt").string(), "x");
    fs::create_directory_symlink(dir.path() / "outside", root / "Image" / "link");
    fs::create_symlink(dir.path() / "outside" / "keep.txt", root / "filelink");

    EXPECT_EQ(COmbImageIO::DeleteDirectory(root.c_str()), 1);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep.txt"));
}

TEST_F(FolderTest, DeleteDirectoryRefusesDangerousOrMissingPaths)
{
    fs::create_directories(dir.path() / "real");
    TempDir::WriteBytes((dir.path() / "real" / "keep.txt").string(), "x");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "alias");
    for (const std::string& p : {std::string(), std::string("/"), std::string("//"), std::string("\\"),
                                  Path("alias"), Path("alias/"), Path("missing"), Path("real/keep.txt")}) {
        EXPECT_EQ(COmbImageIO::DeleteDirectory(p.c_str()), 0) << p;
    }
    EXPECT_TRUE(fs::exists(dir.path() / "real" / "keep.txt"));
}

TEST_F(FolderTest, FileNamesOfAFolderInTheSelectionForm)
{
    const fs::path folder = dir.path() / "list";
    fs::create_directories(folder / "sub");
    TempDir::WriteBytes((folder / "b.fts").string(), "x");
    TempDir::WriteBytes((folder / "a.fts").string(), "x");
    char buf[256];
    ASSERT_EQ(COmbImageIO::GetFileNameByDirectory(buf, sizeof buf, folder.c_str()), 1);
    const std::string expected = folder.string() + std::string("\0a.fts\0b.fts\0\0", 14);
    EXPECT_EQ(std::string(buf, expected.size()), expected);

    EXPECT_EQ(COmbImageIO::GetFileNameByDirectory(buf, static_cast<int>(expected.size()) - 1, folder.c_str()), 0);
    EXPECT_EQ(COmbImageIO::GetFileNameByDirectory(buf, sizeof buf, Path("missing").c_str()), 0);

    fs::create_directories(dir.path() / "empty");
    ASSERT_EQ(COmbImageIO::GetFileNameByDirectory(buf, sizeof buf, Path("empty").c_str()), 1);
    EXPECT_EQ(std::string(buf, Path("empty").size() + 2), Path("empty") + std::string("\0\0", 2));
}

TEST_F(FolderTest, OpenFolderSettingPresence)
{
    EXPECT_EQ(COmbImageIO::IsExistRegFileOpenDir(), 0);
    CRegistry::Write("IO", "FileOpenDir", "/data");
    EXPECT_EQ(COmbImageIO::IsExistRegFileOpenDir(), 1);
}

}  // namespace
