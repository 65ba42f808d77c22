#include "DataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "vkdata-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }
    std::string root;
};

TEST_F(DataFolderTest, TheDataFolderFollowsXdgDataHomeElseHome)
{
    {
        ScopedEnv xdg("XDG_DATA_HOME", (root + "/xdg").c_str());
        EXPECT_EQ(GetUserDataFolder("VarkolinChart").str(), root + "/xdg/Quenwick/VarkolinChart/");
    }
    ScopedEnv home("HOME", root.c_str());
    for (const char* xdgValue : {static_cast<const char*>(nullptr), "", "relative/path"}) {
        ScopedEnv xdg("XDG_DATA_HOME", xdgValue);
        EXPECT_EQ(GetUserDataFolder("VarkolinPro").str(), root + "/.local/share/Quenwick/VarkolinPro/");
    }
}

TEST_F(DataFolderTest, CreatingMakesTheFoldersAboveAndIsPrivate)
{
    ScopedEnv xdg("XDG_DATA_HOME", (root + "/a/b").c_str());
    EXPECT_TRUE(CreateUserDataFolder("VarkolinChart"));
    EXPECT_TRUE(fs::is_directory(root + "/a/b/Quenwick/VarkolinChart"));
    struct stat st {};
    ASSERT_EQ(::stat((root + "/a/b/Quenwick/VarkolinChart").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(CreateUserDataFolder("VarkolinChart"));  // again: already there
    std::ofstream(root + "/file") << "x";
    ScopedEnv blocked("XDG_DATA_HOME", (root + "/file").c_str());
    EXPECT_FALSE(CreateUserDataFolder("VarkolinChart"));
}

TEST_F(DataFolderTest, FilesAreFoundInTheDataFolderFirstThenBesideTheProgram)
{
    ScopedEnv xdg("XDG_DATA_HOME", root.c_str());
    const std::string name = "vkdatafolder-" + std::to_string(::getpid()) + ".txt";
    const std::string own = root + "/Quenwick/Test/" + name;
    const std::string beside = GetProgramFolder().str() + name;
    ASSERT_FALSE(GetProgramFolder().IsEmpty());
    EXPECT_EQ(GetProgramFolder().str().back(), '/');

    EXPECT_EQ(FindProgramDataFile("Test", name.c_str()).str(), own);  // neither: where a copy would go
    std::ofstream(beside) << "beside";
    EXPECT_EQ(FindProgramDataFile("Test", name.c_str()).str(), beside);
    fs::create_directories(root + "/Quenwick/Test");
    std::ofstream(own) << "own";
    EXPECT_EQ(FindProgramDataFile("Test", name.c_str()).str(), own);
    fs::remove(beside);
}

}  // namespace
