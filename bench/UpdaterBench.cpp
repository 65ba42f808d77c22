// The element-data update of a 50 MB minor-planet file over loopback: the
// whole update as the dialog runs it (control file, download, inflation,
// synced file, rename), and its two halves alone. A loopback server thread
// of the benchmark serves the files.
//
// Counters: MBps is inflated megabytes (2^20 bytes) per second; bar_steps
// the distinct positions the dialog's progress bar took while the file was
// inflated, bar_backwards how often it went back (should be 0) and
// bar_last its last position before the reset; consumed_steps the number of
// progress reports of the inflation with the compressed bytes consumed.
#include "CDlgUpdate.h"
#include "CQtEventHooks.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "ChartFiles.h"
#include "ElementInstall.h"
#include "LoopbackServer.h"
#include "MessageBox.h"
#include "Messages.h"
#include "UpdResource.h"
#include "UpdaterTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// 52428800 bytes. The record count is this divided by the record size, rounded down, and every
// rate of inflated data is worked out from this constant rather than from the length of the
// records.
constexpr long long kInflatedBytes = 50LL * 1024 * 1024;
constexpr const char* kKey = "Dialog\\Update";

// The order in the constructor matters: the folders and the registry are set up first, the control
// text needs the compressed size, and the port is known only once the server exists.
struct Fixture {
    std::string folder;
    std::string records;
    std::string gz;
    std::unique_ptr<LoopbackServer> server;

    Fixture()
    {
        // mkdtemp writes the final name over the X's, so it needs this string's own writable
        // buffer.
        std::string tmpl = (fs::temp_directory_path() / "vkbench-upd-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::abort();
        }
        folder = tmpl;
        fs::create_directories(folder + "/tmp");
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        ::setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
        CRegistry::SetProgramKey(kChartRegistryKey);
        CRegistry::SetConfigFolder((folder + "/config").c_str());
        // Kept in memory for the whole run, because the dialog benchmark compares the installed
        // file with it.
        records = MakeElementRecords(static_cast<int>(kInflatedBytes / kElementRecordSize), 'M', 42);
        gz = Gzip(records);
        // SIZE is the length of the compressed data, and DATA names the file that the second route
        // below serves.
        const std::string control = "[GLOBAL]\r\nKEY=VRKMAP10-DATA-UPDATE-1.0\r\nSECTION1=MINOR\r\n[MINOR]\r\n"
                                    "FILE=qcxmpl.eld\r\nDATA=mpl.gz\r\nSIZE=" +
                                    std::to_string(gz.size()) + "\r\nDATE=2099/12/31\r\n";
        server = std::make_unique<LoopbackServer>(
            LoopbackServer::Routes({{"/products/vrkapp/data/vrkmap.ini", HttpResponse(control)},
                                    {"/products/vrkapp/data/mpl.gz", HttpResponse(gz)}}),
            std::chrono::hours(1));
        CRegistry::Write(kKey, "Server", ("127.0.0.1:" + std::to_string(server->Port())).c_str());
    }
    ~Fixture() { fs::remove_all(folder); }
};

// Built at the first call and shared by the benchmarks of this process. Each calls it before its
// timed loop, so generating and compressing the records is not measured.
Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

// QApplication keeps references to argc and argv, so they are static and outlive this call. The
// platform has to be set before the constructor reads it. The object is never deleted, which keeps
// it out of the destruction of statics at exit.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_qcxupd";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BM_DialogUpdate50MB(benchmark::State& state)
{
    App();
    Fixture& f = Get();
    CQtEventHooks hooks;
    CScopedMessageBoxAnswer boxes(IDOK);
    std::set<int> steps;
    long long backwards = 0;
    int last = 0;
    CDlgUpdate* current = nullptr;
    // Runs whenever the program pumps messages: it lets Qt handle its events, then samples the
    // progress bar of the dialog in current, if there is one.
    SetMessagePump([&] {
        QCoreApplication::processEvents();
        if (!current) {
            return;
        }
        CString status;
        current->GetDlgItemText(IDC_UPDATE_STATUS, status);
        // Only positions shown while the status text speaks of installing count, so the download's
        // progress stays out of the counters.
        if (status.Find("ｲﾝｽﾄｰﾙ") < 0) {
            return;
        }
        const int pos = qobject_cast<QProgressBar*>(current->GetDlgItem(IDC_UPDATE_PROGRESS)->GetWidget())->value();
        // Positions 0, 3, 3, 2 give one step backwards, three distinct steps and a last position
        // of 2. Unlike steps and last, this count is not reset between iterations.
        backwards += pos < last ? 1 : 0;
        last = pos;
        steps.insert(pos);
    });
    for (auto _ : state) {
        // Blanks the entry kept under the file's name, so that each iteration starts from the same
        // setting whatever the one before stored.
        CRegistry::Write(kKey, kMinorPlanetElementFile, "");
        steps.clear();
        last = 0;
        CDlgUpdate dialog;
        current = &dialog;
        int round = 0;
        // The first question is answered with IDOK and any later one with IDCANCEL, so a dialog
        // that asks again is not confirmed forever.
        CScopedDialogAnswer answer([&](CDialog&) { return round++ == 0 ? IDOK : IDCANCEL; });
        // A message box counts as a failure too, and its text becomes the benchmark's error.
        if (dialog.DoModal() != IDOK || boxes.Count() != 0) {
            state.SkipWithError(boxes.Count() ? boxes.Last().text.c_str() : "the update failed");
            break;
        }
        // The pump outlives the dialog, so the pointer is cleared before the dialog goes out of
        // scope.
        current = nullptr;
    }
    // The callback holds references to locals of this function and must be gone before they are.
    SetMessagePump(nullptr);
    state.SetBytesProcessed(state.iterations() * kInflatedBytes);
    // kIsRate divides by the measured time: three iterations in 2 s give 3 * 50 / 2 = 75.
    state.counters["MBps"] = benchmark::Counter(static_cast<double>(state.iterations() * kInflatedBytes) / (1 << 20),
                                                benchmark::Counter::kIsRate);
    state.counters["bar_steps"] = static_cast<double>(steps.size());
    state.counters["bar_backwards"] = static_cast<double>(backwards);
    state.counters["bar_last"] = last;
    state.counters["gzip_MB"] = static_cast<double>(f.gz.size()) / (1 << 20);
    // Checks what the last iteration left, outside the timing. A file that cannot be opened reads
    // as empty and so gives 0.
    const bool same = [&] {
        std::ifstream in(GetChartDataFolder().str() + kMinorPlanetElementFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {}) == f.records;
    }();
    state.counters["installed_ok"] = same ? 1 : 0;
}
BENCHMARK(BM_DialogUpdate50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_DownloadOneFile50MB(benchmark::State& state)
{
    App();
    Fixture& f = Get();
    CScopedMessageBoxAnswer boxes(IDOK);
    CDlgUpdate dialog;
    // Called directly because this dialog is never run, only its download method.
    dialog.GetNetworkSettings();
    const std::string local = f.folder + "/download.gz";
    const std::string url = "http://127.0.0.1:" + std::to_string(f.server->Port()) + "/products/vrkapp/data/mpl.gz";
    for (auto _ : state) {
        // Creates the file or empties it, so each download starts from zero bytes.
        std::ofstream(local).close();
        if (!dialog.DownloadOneFile(url.c_str(), local.c_str(), 0, static_cast<long long>(f.gz.size()), nullptr)) {
            state.SkipWithError("the download failed");
            break;
        }
    }
    // Compressed bytes, unlike the other two benchmarks, since nothing is inflated here.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(f.gz.size()));
}
BENCHMARK(BM_DownloadOneFile50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InflateAndInstall50MB(benchmark::State& state)
{
    Fixture& f = Get();
    const std::string gzPath = f.folder + "/mpl.gz";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // loop reads it.
    std::ofstream(gzPath, std::ios::binary) << f.gz;
    const std::string target = f.folder + "/qcxmpl.eld";
    long long reports = 0;
    for (auto _ : state) {
        // Reset each time, so consumed_steps is the count of one installation and not a sum.
        reports = 0;
        // The callback counts its calls and returns true each time, as the count is at least 1
        // after the increment.
        const ElementInstallResult r =
            InstallElementFile(gzPath.c_str(), target.c_str(), 1LL << 40, [&](long long) { return ++reports > 0; });
        if (r != ElementInstallResult::kInstalled) {
            state.SkipWithError("the installation failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kInflatedBytes);
    state.counters["MBps"] = benchmark::Counter(static_cast<double>(state.iterations() * kInflatedBytes) / (1 << 20),
                                                benchmark::Counter::kIsRate);
    state.counters["consumed_steps"] = static_cast<double>(reports);
}
BENCHMARK(BM_InflateAndInstall50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
