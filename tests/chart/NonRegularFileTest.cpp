// The chart program's readers of project, result and element files on a
// FIFO and on a link to /dev/zero: each comes back at once.
#include "CElementDialogs.h"
#include "ChartProject.h"
#include "ElementFiles.h"
#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using non_regular_files::Kind;

// The name is used only in the failure message. The scratch folder is for a reader that also
// writes an output file, and the others ignore it.
struct Reader {
    const char* name;
    std::function<void(const std::string& path, const std::string& scratch)> read;
};

// The results of the calls are dropped, because the test asks only whether each call returns. A
// new reader is covered once it has an entry here.
const std::vector<Reader>& Readers()
{
    static const std::vector<Reader> readers = {
        {"ReadChartProjectValues",
         [](const std::string& p, const std::string&) {
             ChartProjectValues values;
             ReadChartProjectValues(p, values);
         }},
        {"ReadIdentifyNames", [](const std::string& p, const std::string&) { ReadIdentifyNames(p); }},
        {"ReadOrbitFile",
         [](const std::string& p, const std::string&) {
             tagORBIT orbit;
             ReadOrbitFile(p, orbit);
         }},
        {"ReadObjectObservations",
         [](const std::string& p, const std::string&) {
             std::string text;
             ReadObjectObservations(p, "K25T00A", text);
         }},
        {"ReadTextFile",
         [](const std::string& p, const std::string&) {
             std::string text;
             ReadTextFile(p, text);
         }},
        {"CElementLookup::FindRecord",
         [](const std::string& p, const std::string&) {
             CElementLookup lookup;
             lookup.SetFile(p);
             lookup.FindRecord("Ceres", 2460000.5);
         }},
        {"ReadObjectRecords", [](const std::string& p, const std::string&) { ReadObjectRecords(p, 0); }},
        {"ShiftElementRecords", [](const std::string& p, const std::string&) { ShiftElementRecords(p, 0, 1); }},
        {"WriteElementRecords",
         [](const std::string& p, const std::string&) { WriteElementRecords(p, -1, 0, {NewElementRecord('M', 2024)}); }},
        {"CElementSearchDlg::Objects", [](const std::string& p, const std::string&) { CElementSearchDlg::Objects(p); }},
        {"FilterKnownMinorPlanets",
         [](const std::string& p, const std::string& scratch) {
             int cancelled = 0;
             // The output goes to the scratch folder, so the planted path serves only as the
             // input.
             FilterKnownMinorPlanets(nullptr, p, scratch + "/filtered.eld", 2460963.5, 2460963.6, 22.0,
                                     FilterCentre{149.7, 13.5}, 9.0, &cancelled, nullptr);
         }},
    };
    return readers;
}

// Opening a FIFO for reading blocks until a writer appears, and /dev/zero never reaches an end of
// file. A reader that simply opens and reads to the end would therefore never return from either.
TEST(NonRegularFileTest, NoChartReaderHangsOnAFifoOrALinkToDevZero)
{
    TempDir dir;
    const std::string path = dir.file("data");
    for (const Kind kind : {Kind::kFifo, Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        for (const Reader& reader : Readers()) {
            // An expectation and not an assertion, so a reader that hangs is named and the
            // remaining ones are still tried.
            EXPECT_TRUE(non_regular_files::EndsWithin([&] { reader.read(path, dir.path().string()); }))
                << reader.name << " on a " << non_regular_files::Name(kind);
        }
    }
}

// The minor-planet file swapped again and again between a file of records
// and a FIFO while the filter reads it: the file the filter checks is the
// file it reads, so it never opens the FIFO as it waits for a writer.
TEST(NonRegularFileTest, TheFilterNeverReadsAFifoSwappedInAfterItsCheck)
{
    TempDir dir;
    const std::string path = dir.file("qcxmpl.eld");
    const std::string records = dir.file("records");
    const std::string fifo = dir.file("fifo");
    std::filesystem::copy_file(std::string(CHART_FIXTURES) + "/qcxmpl.eld", records);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The path starts as a second hard link to the records. The swaps then change only directory
    // entries and never the contents of a file.
    ASSERT_EQ(::link(records.c_str(), path.c_str()), 0);
    // Written by this thread and read by the swapper, so it has to be atomic.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string a = dir.file("a");
        const std::string b = dir.file("b");
        // Each round links a side name and renames it over the path. Rename replaces in one step,
        // so the path exists at every moment as one kind or the other. The two kinds must
        // alternate: a rename between two links of the same file does nothing and would leave the
        // side name behind, making the next link fail.
        while (!stop) {
            ::link(fifo.c_str(), a.c_str());
            ::rename(a.c_str(), path.c_str());
            ::link(records.c_str(), b.c_str());
            ::rename(b.c_str(), path.c_str());
        }
    });
    const std::string scratch = dir.path().string();
    const bool ended = non_regular_files::EndsWithin(
        [&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            // A swap has to fall between the filter's check and its read, which a single call
            // would seldom meet, so the filter runs again and again for 1.5 seconds. The clock is
            // looked at only between calls, so a call that blocks is caught by EndsWithin and not
            // by this loop.
            while (std::chrono::steady_clock::now() < until) {
                int cancelled = 0;
                FilterKnownMinorPlanets(nullptr, path, scratch + "/filtered.eld", 2460963.5, 2460963.6, 22.0,
                                        FilterCentre{149.7, 13.5}, 9.0, &cancelled, nullptr);
            }
        },
        10.0);
    // The swapper is stopped and joined before the result is checked. Destroying a thread that is
    // still joinable ends the whole program, and the thread uses the flag and the folder by
    // reference.
    stop = true;
    swapper.join();
    EXPECT_TRUE(ended);
}

}  // namespace
