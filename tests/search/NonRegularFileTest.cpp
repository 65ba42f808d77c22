/*
 * Checks that opening a project and reading star catalogues come back even when a file they expect
 * is a FIFO or a link instead of a regular file. The single test builds three folders in turn: a
 * project, a GSC catalogue and a USNO catalogue. Each goes to EachFileNonRegular together with a
 * lambda that runs the readers on it. That helper swaps one file at a time and puts its bytes back
 * before moving on. What the readers return is not checked, only that they end in time.
 */
#include "CGscActReader.h"
#include "CPositionAdjust.h"
#include "CUsnoReader.h"
#include "CZelFile.h"
#include "CatalogFixtures.h"
#include "GscRegionScheme.h"
#include "MessageBox.h"
#include "NonRegularFiles.h"
#include "ZelFileOps.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using non_regular_files::Kind;

class NonRegularFileTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        // A catalogue reader asks for a missing disc; the answer is Cancel.
        previous = SetMessageBoxHandler([](const MessageBoxRequest&) { return IDCANCEL; });
    }
    void TearDown() override
    {
        // Puts back the handler that SetUp saved, so the Cancel answer does not outlast this test.
        SetMessageBoxHandler(previous);
        ZelTest::TearDown();
    }

    // Each file of folder in turn replaced by a special file of each kind
    // (the others as written); read must come back every time.
    void EachFileNonRegular(const std::string& what, const std::string& folder, const std::function<void()>& read)
    {
        // Paths are gathered before anything is planted, because the loop below removes and
        // creates entries in the same folder.
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
        // With no files the loop would run nothing and the check would pass without calling read.
        ASSERT_FALSE(files.empty()) << what;
        for (const std::string& file : files) {
            const std::string saved = TempDir::ReadBytes(file);
            // Two calls of read per file: the five text files of the project folder alone make
            // ten.
            for (const Kind kind : {Kind::kFifo, Kind::kZeroLink}) {
                ASSERT_TRUE(non_regular_files::Plant(file, kind));
                EXPECT_TRUE(non_regular_files::EndsWithin(read))
                    << what << " with " << fs::path(file).filename() << " a " << non_regular_files::Name(kind);
            }
            // The special file has to go before the bytes are written: opening a FIFO for writing
            // waits for a reader, and a write through a link lands in its target.
            fs::remove(file);
            TempDir::WriteBytes(file, saved);
        }
    }

    MessageBoxHandler previous;
};

// Opening a project and reading its result, matching and observation
// files; the star catalogues (every file each reader opens).
TEST_F(NonRegularFileTest, NoReaderOfProjectOrCatalogueFilesHangs)
{
    const std::string folder = Path("Search/ABC");
    fs::create_directories(folder);
    const std::string projectPath = folder + "/ABC.qpx";
    {
        CZelFile project;
        ASSERT_EQ(project.New(projectPath.c_str(), "ABC", ""), 1);
    }
    // Only files that exist get replaced, so each one needs some content here, even if it holds no
    // valid record.
    for (const char* name : {"result.txt", "result_pos.txt", "matching_res.txt", "matching_info.txt", "obs.txt"}) {
        TempDir::WriteBytes(folder + "/" + name, "x\r\n");
    }
    COmbImage image(-32, 64, 64, 1, 1.0, 0.0, 1, nullptr, nullptr);
    EachFileNonRegular("the project", folder, [&] {
        CZelFile project;
        if (project.Open(projectPath.c_str())) {
            project.ReadResult();
            CPositionAdjust(project).AutoSelect(&image);
        }
        std::string bytes;
        // Stands outside the if, so obs.txt is read even in the rounds where the project does not
        // open.
        ZelReadFile(CString((folder + "/obs.txt").c_str()), bytes);
        CZelFile::RenameObsTxt("obs.txt", CString(folder.c_str()), "XYZ");
    });

    const std::string gsc = Path("gsc");
    fs::create_directories(gsc);
    // The same index bytes lay out the regions and become the index file, so the two agree.
    const std::vector<unsigned char> index = BuildGscRegionIndexImage();
    const fixtures::GscRegions regions(index);
    fixtures::WriteGscCatalog(gsc, regions, {{150.0, 40.0, 1200, 1}, {150.2, 40.1, 900, 2}});
    TempDir::WriteBytes(gsc + "/" + CGscActReader::kRegionIndexFileName, std::string(index.begin(), index.end()));
    EachFileNonRegular("the GSC-ACT reader", gsc, [&] {
        CGscActReader reader;
        CatalogStar* list = nullptr;
        int count = 0;
        if (reader.LoadIndex(gsc.c_str(), gsc.c_str())) {
            reader.ReadStars(&list, &count, 150.0, 40.0, 1.0, 3, 15.0);
        }
    });

    const std::string usno = Path("usno");
    fs::create_directories(usno);
    fixtures::WriteUsnoZone(usno, fixtures::UsnoZone(-10.0), {{150.1, -10.0, fixtures::UsnoMagWord(120, 110)}});
    EachFileNonRegular("the USNO reader", usno, [&] {
        CUsnoReader reader;
        CatalogStar* list = nullptr;
        int count = 0;
        reader.SetPaths(usno.c_str(), usno.c_str());
        reader.ReadStars(&list, &count, 150.1, -10.0, 2.0, 0, 15.0);
    });
}

}  // namespace
