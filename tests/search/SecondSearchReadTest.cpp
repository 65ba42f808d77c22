// The second search's reads of the project's images: a read that fails
// anywhere in the run, and an image changed on disk between the first and
// the second search or while the second search reads it (replaced by
// another of its size, written over in place, cut short, removed, replaced
// by one of another size), on one thread and on eight, through the step as
// the wizard's chain runs it (SearchChainRunner). Every run either fails,
// tells the user once, naming the file and what is wrong with it, and
// leaves every file of the project as it was; or, where nothing it read was
// touched, succeeds and writes every file as an undisturbed run does. None
// ends as a success with work missing.
#include "CFirstSearch.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "CSecondSearch.h"
#include "FileClock.h"
#include "FileioMsgBox.h"
#include "MessageBox.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "SearchResource.h"
#include "SeriesImages.h"
#include "StringTable.h"
#include "ZelFileOps.h"
#include "ZelTestSupport.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace {

fixtures::SearchFieldOptions FieldOptions()
{
    fixtures::SearchFieldOptions options;
    fixtures::MakeSearchFieldKind("standard", 3, &options);
    return options;
}

// The field searched through the second search and the report, made once:
// the project as it stands before the run under test ("before"), and every
// file of it after an undisturbed second search ("after").
class Searched {
public:
    Searched() : field(fixtures::MakeSearchField(FieldOptions()))
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        CScopedMessageBoxAnswer answer(IDOK);
        {
            fixtures::SearchChain chain(field, dir.file("before"));
            error = chain.RunToFirstSearch();
            if (error.empty()) {
                error = chain.RunSecondSearchAndReport(1, 0.0);
            }
        }
        if (error.empty()) {
            fs::copy(dir.file("before"), dir.file("again"), fs::copy_options::recursive);
            fixtures::SearchChain chain(fixtures::SearchChain::Existing(), field, dir.file("again"));
            chain.SecondSearchPage(1);
            if (chain.DoSecondSearchStep() != 1) {
                error = "the second search run again: " +
                        (answer.Count() > 0 ? answer.Last().text : std::string("nothing told"));
            }
            after = TempDir::FolderBytes(dir.file("again"));
            objects = chain.project.m_SecondResult.GetSize();
        }
        CRegistry::SetConfigFolder("");
    }

    TempDir dir;
    fixtures::SearchField field;
    std::string error;
    std::map<std::string, std::string> after;
    int objects = 0;
};

Searched& Project()
{
    static Searched* searched = new Searched;
    return *searched;
}

enum class Change { kReplaced, kWrittenOver, kWrittenOverTimesPutBack, kCutShort, kRemoved, kOtherSize };
constexpr Change kChanges[] = {Change::kReplaced, Change::kWrittenOver, Change::kWrittenOverTimesPutBack,
                               Change::kCutShort, Change::kRemoved, Change::kOtherSize};

const char* Name(Change c)
{
    switch (c) {
    case Change::kReplaced: return "replaced by another image of its size";
    case Change::kWrittenOver: return "written over in place";
    case Change::kWrittenOverTimesPutBack: return "written over in place, its times put back";
    case Change::kCutShort: return "cut short";
    case Change::kRemoved: return "removed";
    case Change::kOtherSize: return "replaced by an image of another size";
    }
    return "";
}

class SecondSearchReadTest : public ZelTest {
protected:
    void SetUp() override
    {
        const std::string error = Project().error;  // made in settings of its own
        ZelTest::SetUp();
        ASSERT_EQ(error, "");
    }
    void TearDown() override
    {
        SeriesImages::SetReadHook(nullptr);
        CFirstSearch::SetThreadCount(0);
        ZelTest::TearDown();
    }

    // A copy of the project before the run, opened with its masked images
    // read.
    void Open(const std::string& name)
    {
        root = dir.file(name);
        fs::copy(Project().dir.file("before"), root, fs::copy_options::recursive);
        chain = std::make_unique<fixtures::SearchChain>(fixtures::SearchChain::Existing(), Project().field, root);
        ASSERT_TRUE(chain->Ready());
        ASSERT_EQ(chain->project.ReadAllMaskImage(nullptr), 1);
        chain->SecondSearchPage(1);
        before = TempDir::FolderBytes(root);
    }

    std::string ImagePath(int i) const
    {
        return ZelJoinPath(chain->project.GetImagePathName(), chain->project.m_Image[i].m_FileName).str();
    }

    // What a change of image i needs, made beforehand: another image of
    // half its width and height beside it.
    void Prepare(Change change, int i)
    {
        if (change != Change::kOtherSize) {
            return;
        }
        const std::string other = ImagePath(i == 0 ? 1 : i - 1);
        COmbImage image;
        CReadParam param;
        param.SetFileTypeDefaulted(other.c_str());
        ASSERT_EQ(COmbImageIO::ReadFile(&image, other.c_str(), &param, -32, nullptr), 1);
        COmbImage half(-32, image.GetWidth() / 2, image.GetHeight() / 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < half.GetHeight(); ++y) {
            for (int x = 0; x < half.GetWidth(); ++x) {
                half.SetPixelGrayRaw(x, y, image.GetPixelGrayRaw(x, y, 0), 0);
            }
        }
        ASSERT_EQ(COmbImageIO::WriteImageFile(&half, HalfPath(i).c_str(), 0), 1);
    }
    std::string HalfPath(int i) const { return dir.file("half-" + std::to_string(i) + ".fts"); }

    // Makes the change to image i (file operations only: on any thread).
    void Make(Change change, int i)
    {
        const std::string path = ImagePath(i);
        const std::string other = ImagePath(i == 0 ? 1 : i - 1);
        std::error_code ec;
        switch (change) {
        case Change::kReplaced:
            fs::copy_file(other, path + ".new", ec);
            fs::rename(path + ".new", path, ec);
            break;
        case Change::kWrittenOver:
        case Change::kWrittenOverTimesPutBack: {
            // The data of another image over this one's, in place; with
            // its times of access and modification set back as they were.
            struct stat was {};
            EXPECT_EQ(::stat(path.c_str(), &was), 0);
            const std::string bytes = TempDir::ReadBytes(other);
            {
                std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
                out.seekp(2880);
                out.write(bytes.data() + 2880, static_cast<std::streamsize>(bytes.size() - 2880));
            }
            if (change == Change::kWrittenOverTimesPutBack) {
                const struct timespec times[2] = {was.st_atim, was.st_mtim};
                EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            }
            break;
        }
        case Change::kCutShort:
            fs::resize_file(path, 2880 + (fs::file_size(path) - 2880) / 2, ec);
            break;
        case Change::kRemoved:
            fs::remove(path, ec);
            break;
        case Change::kOtherSize:
            fs::rename(HalfPath(i), path, ec);
            break;
        }
        EXPECT_FALSE(ec) << Name(change) << ": " << ec.message();
    }

    // Runs the step; what the user was told.
    std::vector<std::string> Run(int* ok)
    {
        CScopedMessageBoxAnswer answer(IDOK);
        *ok = chain->DoSecondSearchStep();
        std::vector<std::string> told;
        for (const MessageBoxRequest& r : answer.Asked()) {
            told.push_back(r.text);
        }
        return told;
    }

    // The run failed, told the user once, naming the file (and, when
    // given, the text of what went wrong), and left every file as it was
    // (but the changed image); or it succeeded, told nothing, and wrote
    // every file as the undisturbed run.
    // Whether it failed.
    bool ExpectFailedOrWhole(int ok, const std::vector<std::string>& told, const std::string& file,
                             const std::string& text, bool mayDo)
    {
        std::map<std::string, std::string> now = TempDir::FolderBytes(root);
        const std::string image = fs::relative(file, root).string();
        std::map<std::string, std::string> expected = ok && mayDo ? Project().after : before;
        now.erase(image);
        expected.erase(image);
        if (ok && mayDo) {
            EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
            EXPECT_FALSE(CSecondSearch::Failed());
            EXPECT_TRUE(now == expected) << "a run that succeeded wrote other files";
            return false;
        }
        EXPECT_EQ(ok, 0);
        EXPECT_TRUE(CSecondSearch::Failed());
        EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        if (told.size() != 1) {
            return true;
        }
        EXPECT_EQ(told[0].rfind(file + "\n", 0), 0u) << told[0];
        if (!text.empty()) {
            EXPECT_EQ(told[0], file + "\n" + text);
        }
        EXPECT_EQ(chain->project.m_SecondResult.GetSize(), Project().objects);
        EXPECT_TRUE(now == expected) << "a run that failed changed the project's files";
        return true;
    }

    // The reads of an undisturbed run in a copy of its own (0 when it did
    // not end well).
    int CountReads(const std::string& name)
    {
        std::atomic<int> reads{0};
        SeriesImages::SetReadHook([&](std::size_t) {
            ++reads;
            return FIO_OK;
        });
        Open(name);
        int ok = -1;
        const bool quiet = Run(&ok).empty();
        SeriesImages::SetReadHook(nullptr);
        return quiet && ok == 1 ? reads.load() : 0;
    }

    std::string root;
    std::unique_ptr<fixtures::SearchChain> chain;
    std::map<std::string, std::string> before;
};

std::string NotMasked(const std::string& file)
{
    CString text;
    text.Format(FindString(IDS_SECOND_SEARCH_NOT_MASKED), file.c_str());
    return text.str().substr(file.size() + 1);
}

// The reads of a whole run counted, then a run for each of several reads,
// from the first to the last, in which that one read fails: the star
// width's and the detector's as well as the measurements'.
TEST_F(SecondSearchReadTest, ReadFailingAnywhereFailsTheRun)
{
    for (const int threads : {1, 8}) {
        CFirstSearch::SetThreadCount(threads);
        const int total = CountReads("count-" + std::to_string(threads));
        ASSERT_GT(total, 20);
        int ok = -1;
        // On one thread every read up to the detector's first bands (the
        // images looked at as they open, the star width's rows), then
        // reads spread over the whole run.
        std::vector<int> points = {total};
        for (int k = 1; k <= (threads == 1 ? 20 : 2); ++k) {
            points.push_back(k);
        }
        for (int j = 1; j < 7; ++j) {
            points.push_back(total * j / 7);
        }
        for (const int k : points) {
            SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(total) + " on " +
                         std::to_string(threads) + " threads");
            std::atomic<int> seen{0};
            std::atomic<int> failed{-1};
            SeriesImages::SetReadHook([&](std::size_t image) {
                if (++seen != k) {
                    return FIO_OK;
                }
                failed = static_cast<int>(image);
                return FIO_READ_ERROR;
            });
            Open("read-" + std::to_string(threads) + "-" + std::to_string(k));
            const std::vector<std::string> told = Run(&ok);
            if (failed < 0) {
                // On several threads a run can read less than the one counted.
                ASSERT_GT(threads, 1);
                ExpectFailedOrWhole(ok, told, ImagePath(0), "", true);
                continue;
            }
            ExpectFailedOrWhole(ok, told, ImagePath(failed), FileioErrorText(FIO_READ_ERROR), false);
        }
    }
}

// Changed between the first search and the second: the second search
// finds it out before it measures anything.
TEST_F(SecondSearchReadTest, ImageChangedSinceTheFirstSearchFailsTheRun)
{
    for (const int threads : {1, 8}) {
        CFirstSearch::SetThreadCount(threads);
        for (const Change change : kChanges) {
            SCOPED_TRACE(std::string(Name(change)) + " on " + std::to_string(threads) + " threads");
            Open(std::string("between-") + std::to_string(threads) + "-" + std::to_string(static_cast<int>(change)));
            const std::string file = ImagePath(2);
            ASSERT_NO_FATAL_FAILURE(Prepare(change, 2));
            Make(change, 2);
            int ok = -1;
            const std::vector<std::string> told = Run(&ok);
            std::string text;
            switch (change) {
            case Change::kCutShort: text = FileioErrorText(FIO_TRUNCATED); break;
            case Change::kRemoved: text = FileioErrorText(FIO_NOT_FOUND); break;
            default: text = NotMasked(file); break;
            }
            ExpectFailedOrWhole(ok, told, file, text, false);
        }
    }
}

// Changed while the second search reads the images, at several points of
// the run: every run fails, tells the user once, naming the file, and
// leaves the project as it was. The read that finds the change ends the
// candidate's measurement and the run: after a change early in the run
// (on one thread) the run reads less than half of what the undisturbed run
// reads from there.
TEST_F(SecondSearchReadTest, ImageChangedDuringTheRunIsNeverUsed)
{
    for (const int threads : {1, 8}) {
        CFirstSearch::SetThreadCount(threads);
        const int total = CountReads("during-count-" + std::to_string(threads));
        ASSERT_GT(total, 20);
        int ok = -1;
        for (const Change change : kChanges) {
            for (const int k : {total / 5, total / 2, total * 4 / 5}) {
                SCOPED_TRACE(std::string(Name(change)) + " at read " + std::to_string(k) + " of " +
                             std::to_string(total) + " on " + std::to_string(threads) + " threads");
                Open("during-" + std::to_string(threads) + "-" + std::to_string(static_cast<int>(change)) + "-" +
                     std::to_string(k));
                ASSERT_NO_FATAL_FAILURE(Prepare(change, 2));
                std::atomic<int> seen{0};
                std::atomic<bool> made{false};
                // Reads begun once the image was changed.
                std::atomic<int> after{0};
                SeriesImages::SetReadHook([&](std::size_t) {
                    if (made) {
                        ++after;
                    }
                    if (++seen == k) {
                        Make(change, 2);
                        made = true;
                    }
                    return FIO_OK;
                });
                const std::vector<std::string> told = Run(&ok);
                SeriesImages::SetReadHook(nullptr);
                ExpectFailedOrWhole(ok, told, ImagePath(2), "", false);
                if (threads == 1 && k == total / 5) {
                    EXPECT_LT(after.load(), (total - k) / 2);
                }
            }
        }
    }
}

// The star mask written over in place, its times put back, while the run
// reads the images; every image and the star mask removed after the mask
// step; a masked image replaced by another masked image of the series.
// Each run fails, tells the user once, naming the file that changed (the
// first image when they are all gone), and leaves the project as it was.
TEST_F(SecondSearchReadTest, StarMaskAndMaskedImagesChangedFailTheRunNamingTheFile)
{
    const int total = CountReads("others-count");
    ASSERT_GT(total, 20);
    int ok = -1;
    {
        SCOPED_TRACE("the star mask written over during the run");
        Open("others-mask");
        const std::string mask = ZelJoinPath(chain->project.GetTempPathName(), "mask.fts").str();
        ASSERT_TRUE(fs::exists(mask));
        std::atomic<int> seen{0};
        SeriesImages::SetReadHook([&](std::size_t) {
            if (++seen == total / 2) {
                struct stat was {};
                EXPECT_EQ(::stat(mask.c_str(), &was), 0);
                {
                    std::fstream out(mask, std::ios::in | std::ios::out | std::ios::binary);
                    out.seekp(2880 + 64);
                    out.write("\x3f\x80\0\0", 4);
                }
                const struct timespec times[2] = {was.st_atim, was.st_mtim};
                EXPECT_EQ(::utimensat(AT_FDCWD, mask.c_str(), times, 0), 0);
            }
            return FIO_OK;
        });
        const std::vector<std::string> told = Run(&ok);
        SeriesImages::SetReadHook(nullptr);
        ExpectFailedOrWhole(ok, told, mask, FileioErrorText(FIO_CHANGED), false);
    }
    {
        SCOPED_TRACE("every image and the star mask gone");
        Open("others-gone");
        fs::remove(ZelJoinPath(chain->project.GetTempPathName(), "mask.fts").str());
        for (int i = 0; i < chain->project.m_Image.GetSize(); ++i) {
            fs::remove(ImagePath(i));
        }
        before = TempDir::FolderBytes(root);
        const std::vector<std::string> told = Run(&ok);
        ExpectFailedOrWhole(ok, told, ImagePath(0), FileioErrorText(FIO_NOT_FOUND), false);
    }
    {
        SCOPED_TRACE("a masked image replaced by another of the series");
        Open("others-masked");
        const CString folder = chain->project.GetMaskPathName();
        const std::string masked = ZelJoinPath(folder, chain->project.m_MaskImage[2].m_FileName).str();
        const std::string other = ZelJoinPath(folder, chain->project.m_MaskImage[3].m_FileName).str();
        fs::copy_file(other, masked + ".new");
        fs::rename(masked + ".new", masked);
        ASSERT_EQ(chain->project.ReadAllMaskImage(nullptr), 1);
        before = TempDir::FolderBytes(root);
        const std::vector<std::string> told = Run(&ok);
        ExpectFailedOrWhole(ok, told, masked, NotMasked(masked), false);
    }
}

enum class Move { kHardLink, kSameMode, kAttribute, kAccessTimePutBack, kSameBytesWritten, kSameCopyRenamedIn };
constexpr Move kMoves[] = {Move::kHardLink,          Move::kSameMode,          Move::kAttribute,
                           Move::kAccessTimePutBack, Move::kSameBytesWritten, Move::kSameCopyRenamedIn};

const char* Name(Move m)
{
    switch (m) {
    case Move::kHardLink: return "a hard link made (a snapshot backup)";
    case Move::kSameMode: return "its mode set to the same";
    case Move::kAttribute: return "an extended attribute set";
    case Move::kAccessTimePutBack: return "its access time put back";
    case Move::kSameBytesWritten: return "the same bytes written again";
    case Move::kSameCopyRenamedIn: return "a copy of the same bytes renamed into place";
    }
    return "";
}

// Moves the metadata of file (file operations only: on any thread), its
// bytes as they were; a link goes to spare, outside the project. Each move
// comes after the file's time of last change, so that it moves it.
void MoveMetadata(Move move, const std::string& file, const std::string& spare)
{
    EXPECT_TRUE(file_clock::WaitUntilStampedAfterFile(fs::path(spare).parent_path().string(), file));
    struct stat was {};
    EXPECT_EQ(::stat(file.c_str(), &was), 0);
    const std::string bytes = TempDir::ReadBytes(file);
    switch (move) {
    case Move::kHardLink: EXPECT_EQ(::link(file.c_str(), spare.c_str()), 0); break;
    case Move::kSameMode: EXPECT_EQ(::chmod(file.c_str(), was.st_mode & 07777), 0); break;
    case Move::kAttribute: EXPECT_EQ(::setxattr(file.c_str(), "user.backup", "1", 1, 0), 0); break;
    case Move::kAccessTimePutBack: {
        const struct timespec times[2] = {was.st_atim, {0, UTIME_OMIT}};
        EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        break;
    }
    case Move::kSameBytesWritten: {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        break;
    }
    case Move::kSameCopyRenamedIn:
        TempDir::WriteBytes(file + ".new", bytes);
        fs::rename(file + ".new", file);
        break;
    }
    struct stat now {};
    EXPECT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_TRUE(file_clock::Later(now.st_ctim, was.st_ctim)) << Name(move);
    EXPECT_EQ(TempDir::ReadBytes(file), bytes);
}

// Metadata alone refuses nothing: an image, the star mask and the sky flat
// whose links, mode, attributes or times moved, or whose bytes were
// written again or renamed in as a copy, after the mask step and while the
// run reads them, leave a run that succeeds, tells nothing and writes what
// the undisturbed run writes.
TEST_F(SecondSearchReadTest, MetadataAloneMovedRefusesNothing)
{
    const int total = CountReads("metadata-count");
    ASSERT_GT(total, 20);
    int ok = -1;
    for (const Move move : kMoves) {
        SCOPED_TRACE(Name(move));
        Open("metadata-" + std::to_string(static_cast<int>(move)));
        const CString temp = chain->project.GetTempPathName();
        const std::vector<std::string> files = {ImagePath(2), ZelJoinPath(temp, "mask.fts").str(),
                                                ZelJoinPath(temp, "skyflat.fts").str(), ImagePath(0)};
        for (const std::string& file : files) {
            ASSERT_TRUE(fs::exists(file)) << file;
        }
        // Image 2 after the mask step; the others once the run has read
        // them.
        MoveMetadata(move, files[0], dir.file("spare-before"));
        std::atomic<int> seen{0};
        SeriesImages::SetReadHook([&](std::size_t) {
            if (++seen == total / 2) {
                for (std::size_t f = 1; f < files.size(); ++f) {
                    MoveMetadata(move, files[f], dir.file("spare-" + std::to_string(f)));
                }
            }
            return FIO_OK;
        });
        const std::vector<std::string> told = Run(&ok);
        SeriesImages::SetReadHook(nullptr);
        EXPECT_EQ(ok, 1);
        EXPECT_FALSE(ExpectFailedOrWhole(ok, told, files[0], "", true));
        for (const char* spare : {"spare-before", "spare-1", "spare-2", "spare-3"}) {
            fs::remove(dir.file(spare));
        }
    }
}

// The star mask and the sky flat are the ones the masked images were made
// with: written again after the mask step (the mask all 0; the flat halved
// on its left side), each of the same size, or the flat removed, the run
// fails and tells the user once, naming the file.
TEST_F(SecondSearchReadTest, StarMaskOrSkyFlatRewrittenAfterTheMaskStepFailsTheRun)
{
    struct Case {
        const char* name;
        const char* file;
        float (*value)(float v, int x, int width);
    };
    const Case cases[] = {
        {"the star mask all 0", "mask.fts", [](float, int, int) { return 0.0f; }},
        {"the sky flat halved on one side", "skyflat.fts",
         [](float v, int x, int width) { return x < width / 2 ? v / 2.0f : v; }},
    };
    {
        SCOPED_TRACE("the sky flat removed");
        Open("removed-flat");
        const std::string path = ZelJoinPath(chain->project.GetTempPathName(), "skyflat.fts").str();
        ASSERT_TRUE(fs::remove(path));
        before = TempDir::FolderBytes(root);
        int ok = -1;
        const std::vector<std::string> told = Run(&ok);
        EXPECT_TRUE(ExpectFailedOrWhole(ok, told, path, FileioErrorText(FIO_NOT_FOUND), false));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(std::string("rewritten-") + c.file);
        const std::string path = ZelJoinPath(chain->project.GetTempPathName(), c.file).str();
        COmbImage image;
        CReadParam param;
        param.SetFileTypeDefaulted(path.c_str());
        ASSERT_EQ(COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, nullptr), 1);
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                image.SetPixelGrayRaw(x, y, c.value(image.GetPixelGrayRaw(x, y, 0), x, image.GetWidth()), 0);
            }
        }
        ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 0), 1);
        before = TempDir::FolderBytes(root);
        int ok = -1;
        const std::vector<std::string> told = Run(&ok);
        EXPECT_TRUE(ExpectFailedOrWhole(ok, told, path, NotMasked(path), false));
    }
}

}  // namespace
