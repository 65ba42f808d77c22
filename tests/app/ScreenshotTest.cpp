// With VRKAPP_TEST_SCREENSHOT naming a folder, saves pictures of the main
// window (the project tree of a small search root and an image window with
// a selection) and of the level dialog.
#include "CDlgLevel.h"
#include "CProjectTree.h"
#include "CScopedDialogAnswer.h"
#include "CZelFile.h"
#include "ImageWindowFixture.h"
#include "MessageBox.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds a small search root on disk, opens one of its projects in the frame, then paints a
// synthetic star field into a new image document. Simulated mouse messages drag a selection over
// it before the frame is grabbed. The level dialog is grabbed from inside its own answer callback,
// after two sample spots are set on the same image. The only checks are that the steps succeed and
// the pictures save; nobody compares pixels.
class ScreenshotTest : public ImageWindowTest {};

TEST_F(ScreenshotTest, TreeSelectionAndLevelDialogWhenAsked)
{
    const char* folder = std::getenv("VRKAPP_TEST_SCREENSHOT");
    // An empty value counts as unset, and the skip comes before any file is made.
    if (!folder || !*folder) {
        GTEST_SKIP() << "VRKAPP_TEST_SCREENSHOT not set";
    }
    const fs::path root = dir_.path() / "data";
    for (const char* id : {"DEMO", "M2024A"}) {
        fs::create_directories(root / "Search" / id / "Image");
        CZelFile project;
        ASSERT_TRUE(project.New(CString((root / "Search" / id / (std::string(id) + ".qpx")).string().c_str()),
                                CString(id), CString("")));
    }
    // One byte is enough here, as the test opens none of these three files itself.
    for (const char* name : {"Image/a0001.fts", "Image/a0002.fts", "obs.txt"}) {
        std::ofstream(root / "Search" / "DEMO" / name) << "x";
    }
    fs::create_directories(root / "Object");
    std::ofstream(root / "readme.txt") << "x";
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(app_->OpenSearchFile((root / "Search" / "DEMO" / "DEMO.qpx").string().c_str()));
    frame_->MoveWindow(0, 0, 1000, 700);

    CDocument* doc = nullptr;
    COmbImage* image = nullptr;
    ASSERT_EQ(CPymDoc::MakeNewDocument(-32, 320, 240, 1, &doc, &image, 1), 1);
    unsigned seed = 7;
    // Fixed seed and unsigned wraparound repeat the same values, from 0 to 0.9999, on each run.
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 8) % 10000 / 10000.0; };
    std::vector<std::array<double, 3>> stars;
    for (int i = 0; i < 60; ++i) {
        stars.push_back({next() * 320, next() * 240, 200 + 5000 * next() * next()});
    }
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            double v = 1000 + 20 * next();
            for (const auto& s : stars) {
                // A round Gaussian spot: 2 pixels from the centre, exp(-4/4) leaves about 37% of
                // the peak.
                v += s[2] * std::exp(-((x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1])) / 4.0);
            }
            image->SetPixelGrayRaw(x, y, static_cast<float>(v), 0);
        }
    }
    // 980 lies just under the background of 1000 to 1020.
    image->SetLevel(0, 980.0, 1400.0);
    doc->UpdateAllViews(nullptr);
    auto* view = dynamic_cast<CLantrimView*>(doc->GetViewObjects().at(0));
    QCoreApplication::processEvents();
    const CRect dst = view->GetZoom().GetDestRect();
    view->OnLButtonDown(MK_LBUTTON, CPoint(dst.left + 60, dst.top + 50));
    view->OnMouseMove(MK_LBUTTON, CPoint(dst.left + 180, dst.top + 140));
    view->OnLButtonUp(0, CPoint(dst.left + 180, dst.top + 140));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    // The folder must already exist, since saving does not create it.
    const std::string stem = std::string(folder) + "/";
    EXPECT_TRUE(frame_->GetWidget()->grab().save((stem + "vrkapp-tree-selection.png").c_str()));

    auto* imageDoc = dynamic_cast<CLantrimDoc*>(doc);
    // Truncation keeps the point inside the image: at most 0.9999 * 320 gives x 319.
    imageDoc->GetSpuit().Set(image, CPoint(int(stars[0][0]), int(stars[0][1])), 3, 2, 0);
    imageDoc->GetSpuit().Set(image, CPoint(10, 10), 3, 2, 1);
    // Must be in place before the command below opens the dialog.
    CScopedDialogAnswer answer([&](CDialog& d) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.GetWidget()->grab().save((stem + "level.png").c_str()));
        return IDCANCEL;
    });
    ASSERT_TRUE(doc->OnCmdMsg(ID_IMAGE_LEVEL, CN_COMMAND, nullptr));
}

}  // namespace
