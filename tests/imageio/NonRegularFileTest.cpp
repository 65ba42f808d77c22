#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "IoTestSupport.h"
#include "MessageBox.h"
#include "NonRegularFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using non_regular_files::Kind;

class NonRegularFileTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        previous = SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(previous);
        IoTest::TearDown();
    }
    MessageBoxHandler previous;
};

// The existence test and the whole read path (header and pixels) of every
// file type, on a FIFO and on a link to /dev/zero named as an image.
TEST_F(NonRegularFileTest, NoReadOfTheImageLibraryHangsAndNoneTakesTheFile)
{
    for (const Kind kind : {Kind::kFifo, Kind::kZeroLink}) {
        for (int type = 1; type <= 8; ++type) {
            const std::string path = Path("image.dat");
            ASSERT_TRUE(non_regular_files::Plant(path, kind));
            const std::string what = std::string(non_regular_files::Name(kind)) + ", type " + std::to_string(type);
            CReadParam param;
            param.SetFileType(type);
            EXPECT_TRUE(non_regular_files::EndsWithin([&] {
                COmbImage image;
                int level = 0;
                COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, &level);
                COmbImage header;
                COmbImageIO::ReadHeader(&header, path.c_str(), &param);
            })) << what;
        }
        const std::string path = Path("project.qpx");
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        ASSERT_TRUE(non_regular_files::EndsWithin([&] { COmbImageIO::IsFileExist(path.c_str()); }))
            << "IsFileExist on a " << non_regular_files::Name(kind);
        EXPECT_EQ(COmbImageIO::IsFileExist(path.c_str()), 0) << non_regular_files::Name(kind);
    }
}

}  // namespace
