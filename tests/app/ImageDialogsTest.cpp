// The image window's level and information dialogs as the program shows
// them. The automatic display level: a 16-bit star field opened from its
// file gets the level of its darkest and brightest 0.05 % (the percentiles
// numpy gives), and the automatic-level settings dialog shows the stored
// fractions so that OK without a change stores them again unchanged. With
// VRKAPP_TEST_SCREENSHOT naming a folder, pictures of the main window and
// of the dialogs of the image and settings menus.
#include "CDialog.h"
#include "CDlgAutoLevel.h"
#include "CDlgEditHeader.h"
#include "CDlgImageInfo.h"
#include "CDlgZelSetting.h"
#include "D02Resource.h"
#include "CLantrimDoc.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CPrcAutoLevel.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CVrkappApp.h"
#include "ClippedText.h"
#include "FitsFixtures.h"
#include "MainMessages.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "TempDir.h"
#include "UserInput.h"
#include "VrkappStart.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using user_input::ChooseByKey;
using user_input::LetTheLoopRun;

// The field of tests/tools/autolevel_fixture.py.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
std::vector<int> StarField()
{
    std::vector<int> v(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            v[y * kWidth + x] = (13 * x + 7 * y) % 1499 == 0 ? 300 + x % 50 : 1000 + (37 * x + 101 * y) % 97;
        }
    }
    for (int k = 0; k < 40; ++k) {
        const int cx = (97 * k + 13) % kWidth;
        const int cy = (61 * k + 7) % kHeight;
        const int peak = 1500 + 1600 * k;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const int r2 = dx * dx + dy * dy;
                if (r2 <= 9 && cx + dx >= 0 && cx + dx < kWidth && cy + dy >= 0 && cy + dy < kHeight) {
                    v[(cy + dy) * kWidth + cx + dx] += peak >> r2;
                }
            }
        }
    }
    for (int& p : v) {
        p = std::min(p, 65535);
    }
    return v;
}

// Values of /usr/bin/python3 tests/tools/autolevel_fixture.py (numpy): the
// field's extremes and the sample values on either side of its 0.05th and
// 99.95th percentiles.
constexpr double kMin = 300.0;
constexpr double kMax = 64954.0;
constexpr double kLowPercentile[] = {339.0, 339.0};
constexpr double kHighPercentile[] = {26513.0, 26550.0};

// The field as a FITS file of unsigned 16-bit values (BITPIX 16, BZERO
// 32768), rows bottom first as FITS stores them.
void WriteStarField(const std::string& path)
{
    const std::vector<int> v = StarField();
    std::vector<std::int16_t> data;
    data.reserve(v.size());
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            data.push_back(static_cast<std::int16_t>(v[y * kWidth + x] - 32768));
        }
    }
    TempDir::WriteBytes(path, fits_fixture::Header(16, {kWidth, kHeight},
                                                   {fits_fixture::RealCard("BZERO", 32768.0),
                                                    fits_fixture::RealCard("BSCALE", 1.0),
                                                    fits_fixture::Card("DATE-OBS= '2025-10-15T14:23:05.2'"),
                                                    fits_fixture::RealCard("EXPTIME", 60.0),
                                                    fits_fixture::Card("OBJECT  = 'Leo field'"),
                                                    fits_fixture::Card("TELESCOP= '0.25-m f/4.0 reflector'")}) +
                                  fits_fixture::Data(data));
}

class ImageDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartVrkapp(dir_.path().string(), &app_, &frame_, ImageTemplate::kWith));
        frame_->ShowWindow(SW_SHOW);
        LetTheLoopRun();
    }
    void TearDown() override
    {
        if (frame_->GetSafeHwnd()) {
            frame_->DestroyWindow();
        }
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CRegistry::SetConfigFolder("");
    }

    // The star field opened as the user opens a file (no automatic-level
    // setting stored: the defaults apply).
    COmbImage* OpenStarField()
    {
        const std::string path = dir_.file("field.fts");
        WriteStarField(path);
        frame_->SendMessage(UM_OPEN_IMAGE, reinterpret_cast<WPARAM>(path.c_str()), 0);
        LetTheLoopRun();
        auto* doc = dynamic_cast<CLantrimDoc*>(app_->FindDocument(path.c_str()));
        return doc ? doc->GetImage() : nullptr;
    }

    TempDir dir_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(ImageDialogsTest, A16BitFieldOpensWithTheLevelOfItsPercentiles)
{
    const COmbImage* image = OpenStarField();
    ASSERT_NE(image, nullptr);
    double lo = 0.0;
    double hi = 0.0;
    ASSERT_TRUE(image->GetMinMax(0, &lo, &hi));
    ASSERT_EQ(lo, kMin) << "the file read as numpy reads it";
    ASSERT_EQ(hi, kMax);
    // At the percentiles, give or take one of the 5000 histogram bins over
    // the value range and the whole unit the level is cut to (the sky of
    // 1000 .. 1096 lies well inside, the stars above).
    const double bin = (kMax - kMin) / 5000.0;
    EXPECT_GE(image->GetLevelMin(0), kLowPercentile[0] - bin - 1.0);
    EXPECT_LE(image->GetLevelMin(0), kLowPercentile[1]);
    EXPECT_GE(image->GetLevelMax(0), kHighPercentile[0]);
    EXPECT_LE(image->GetLevelMax(0), kHighPercentile[1] + bin + 1.0);
}

TEST_F(ImageDialogsTest, TheSettingsDialogShowsTheStoredFractionsAndOkKeepsThem)
{
    ASSERT_NE(OpenStarField(), nullptr);
    // The defaults, then a pair the measuring command stores (six decimals).
    const double pairs[][2] = {{0.0005, 0.9995}, {0.000123, 0.998877}};
    for (const auto& pair : pairs) {
        CPrcAutoLevel::WriteReg(pair[0], pair[1], 0);
        std::string shownLow;
        std::string shownHigh;
        CScopedDialogAnswer ok([&](CDialog& dialog) {
            CString text;
            dialog.GetDlgItem(IDC_ALV_LOW)->GetWindowText(text);
            shownLow = text.GetString();
            dialog.GetDlgItem(IDC_ALV_HIGH)->GetWindowText(text);
            shownHigh = text.GetString();
            QTest::mouseClick(dialog.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
            return 0;
        });
        // 画像 > 自動ﾚﾍﾞﾙ調整設定 with its access key.
        ASSERT_TRUE(ChooseByKey(frame_, QStringLiteral("画像(I)"), Qt::Key_S));
        ASSERT_EQ(ok.Count(), 1);
        double low = 0.0;
        double high = 0.0;
        int perPlane = -1;
        CPrcAutoLevel::ReadReg(&low, &high, &perPlane);
        EXPECT_EQ(low, pair[0]) << "shown as " << shownLow;
        EXPECT_EQ(high, pair[1]) << "shown as " << shownHigh;
        EXPECT_EQ(perPlane, 0);
        if (pair[0] == 0.0005) {
            EXPECT_EQ(shownLow, "0.05");
            EXPECT_EQ(shownHigh, "99.95");
        }
    }
}

TEST_F(ImageDialogsTest, NoTextIsCutInTheImageAndSettingsDialogs)
{
    ASSERT_NE(OpenStarField(), nullptr);
    std::vector<std::string> seen;
    CScopedDialogAnswer answer([&](CDialog& d) {
        QCoreApplication::processEvents();
        seen.push_back(d.GetWidget()->windowTitle().toStdString());
        for (const std::string& cut : clipped_text::ClippedTexts(d.GetWidget())) {
            ADD_FAILURE() << seen.back() << ": " << cut;
        }
        if (dynamic_cast<CDlgImageInfo*>(&d)) {
            QTest::mouseClick(d.GetDlgItem(IDC_IMAGE_INFO_HEADER)->GetWidget(), Qt::LeftButton);
        }
        return IDCANCEL;
    });
    // 画像 > 自動ﾚﾍﾞﾙ調整設定, 画像 > 画像情報 (and its FITS header), 設定 > 探索設定.
    for (const auto& [title, key] : {std::pair{"画像(I)", Qt::Key_S}, std::pair{"画像(I)", Qt::Key_T},
                                     std::pair{"設定(S)", Qt::Key_S}}) {
        ASSERT_TRUE(ChooseByKey(frame_, QString::fromUtf8(title), key)) << title;
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(ImageDialogsTest, ScreenshotsWhenAsked)
{
    const char* folder = std::getenv("VRKAPP_TEST_SCREENSHOT");
    if (!folder || !*folder) {
        GTEST_SKIP() << "VRKAPP_TEST_SCREENSHOT not set";
    }
    const std::string stem = std::string(folder) + "/";
    frame_->MoveWindow(0, 0, 1000, 700);
    ASSERT_NE(OpenStarField(), nullptr);
    for (int i = 0; i < 5; ++i) {
        LetTheLoopRun();
    }
    EXPECT_TRUE(frame_->GetWidget()->grab().save((stem + "vrkapp-image.png").c_str()));

    // Each dialog pictured as it opens; the image information dialog opens
    // the FITS header editor with its button.
    const auto shoot = [&](CDialog& d, const char* name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.GetWidget()->grab().save((stem + name).c_str()));
    };
    CScopedDialogAnswer answer([&](CDialog& d) {
        if (dynamic_cast<CDlgAutoLevel*>(&d)) {
            shoot(d, "autolevel.png");
        } else if (dynamic_cast<CDlgImageInfo*>(&d)) {
            shoot(d, "imageinfo.png");
            QTest::mouseClick(d.GetDlgItem(IDC_IMAGE_INFO_HEADER)->GetWidget(), Qt::LeftButton);
        } else if (dynamic_cast<CDlgEditHeader*>(&d)) {
            shoot(d, "fitsheader.png");
        } else if (dynamic_cast<CDlgZelSetting*>(&d)) {
            shoot(d, "setting-menu.png");
        }
        return IDCANCEL;
    });
    for (const auto& [title, key] : {std::pair{"画像(I)", Qt::Key_S}, std::pair{"画像(I)", Qt::Key_T},
                                     std::pair{"設定(S)", Qt::Key_S}}) {
        ASSERT_TRUE(ChooseByKey(frame_, QString::fromUtf8(title), key)) << title;
    }
    EXPECT_EQ(answer.Count(), 4);
}

}  // namespace
