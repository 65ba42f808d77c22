// vrkapp's star-chart command starts the real chart program on a finished
// search project: the program shows the field with the camera frame and the
// detected objects' tracks (its picture is checked pixel by pixel).
#include "CMainFrame.h"
#include "ChildProcess.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "ChartTestProject.h"
#include "ChartUserFolders.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "TempDir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// Counts the pixels of a colour class in the chart's area.
struct Counts {
    int black = 0;
    int grey = 0;    // the camera frame, RGB(128,128,128)
    int yellow = 0;  // the objects' marks
    int white = 0;   // their tracks
};

Counts Classify(const QImage& image)
{
    Counts c;
    for (int y = 80; y < image.height() - 40; ++y) {
        for (int x = 0; x < image.width() - 20; ++x) {
            const QColor p = image.pixelColor(x, y);
            const int r = p.red(), g = p.green(), b = p.blue();
            if (r < 16 && g < 16 && b < 16) {
                ++c.black;
            } else if (std::abs(r - 128) < 20 && std::abs(g - 128) < 20 && std::abs(b - 128) < 20) {
                ++c.grey;
            } else if (r > 200 && g > 200 && b < 90) {
                ++c.yellow;
            } else if (r > 230 && g > 230 && b > 230) {
                ++c.white;
            }
        }
    }
    return c;
}

// Whether done holds within bound (looked at every 20 ms).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

TEST(StarChartLaunchTest, VrkappStartsTheChartOfTheProject)
{
    TempDir root;
    TempDir config;
    TempDir chartConfig;
    TempDir data;
    charttest::ProjectSpec spec;
    charttest::Project project(root, spec);
    project.WriteObservations();
    charttest::InstallElementFiles(charttest::ChartDataFolder(data));

    const char* keep = std::getenv("VRKMAP_SCREENSHOT_KEEP");
    const std::string picture = keep && *keep ? std::string(keep) : root.file("chart.png");
    std::filesystem::remove(picture);
    ::setenv("XDG_DATA_HOME", data.path().string().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", chartConfig.path().string().c_str(), 1);
    ::setenv("VRKMAP_SCREENSHOT", picture.c_str(), 1);
    ::setenv("VRKMAP_SCREENSHOT_DELAY", "3000", 1);

    // The chart program is started through a small script that writes its
    // process id and becomes the program (exec), so that the test can wait
    // for the program's end and end it on every path.
    const std::string pidFile = root.file("vrkmap.pid");
    const std::string launcher = root.file("vrkmap-launcher");
    TempDir::WriteBytes(launcher, "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec '" VRKMAP_PROGRAM "' \"$@\"\n");
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    CRegistry::SetConfigFolder(config.path().string().c_str());
    CRegistry::Write("General", "vrkmap", launcher.c_str());
    auto app = std::make_unique<CVrkappApp>();
    auto* frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    app->SetMainWnd(frame);
    {
        CScopedMessageBoxAnswer answers(IDOK);
        EXPECT_EQ(frame->StartStarChart(project.Path().c_str()), 1);
        EXPECT_EQ(answers.Count(), 0);
    }
    frame->DestroyWindow();
    app.reset();
    CRegistry::SetConfigFolder("");
    ::unsetenv("VRKMAP_SCREENSHOT");

    // The program saves its picture after three seconds and ends.
    const auto written = [&] {
        const std::string text = std::filesystem::exists(pidFile) ? TempDir::ReadBytes(pidFile) : "";
        return !text.empty() && text.back() == '\n';
    };
    ASSERT_TRUE(WaitFor(written, std::chrono::minutes(1))) << "vrkmap was not started";
    OutsideProcess chart(static_cast<pid_t>(std::atoi(TempDir::ReadBytes(pidFile).c_str())));
    ASSERT_TRUE(chart.Ended(std::chrono::minutes(2))) << "vrkmap did not end";
    QImage image;
    image.load(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull()) << "no picture from vrkmap";
    const Counts c = Classify(image);
    EXPECT_GT(c.black, image.width() * image.height() / 3) << "the night sky";
    EXPECT_GT(c.grey, 800) << "the camera frame";
    EXPECT_GT(c.yellow, 40) << "the detected objects' marks";
    EXPECT_GT(c.white, 60) << "their tracks and names";
}
