// Shared set-up of the search project's tests: settings in a fresh folder,
// a recording main window, an application name for the message boxes, and
// small FITS images written through the image file library; search results
// made from their values.
#pragma once

#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "CZelResult.h"
#include "Kernel.h"
#include "Messages.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

// A search result of the given number, shift, position and peak.
inline CZelSearchResultItem ResultItem(int number, double sx, double sy, double x, double y, int peak)
{
    CZelSearchResultItem r;
    r.m_Number = number;
    r.m_Shift = CfSize(sx, sy);
    r.m_Pos = CfPoint(x, y);
    r.m_Peak = peak;
    return r;
}

class ZelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    std::string Path(const std::string& name) const { return dir.file(name); }

    // A one-plane 32-bit float FITS file whose pixel (x, y) holds
    // base + x + 1000 * y.
    static bool WriteFits(const std::string& path, int width, int height, float base)
    {
        COmbImage image(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.SetPixelGrayRaw(x, y, base + static_cast<float>(x) + 1000.0f * static_cast<float>(y), 0);
            }
        }
        return COmbImageIO::WriteImageFile(&image, path.c_str(), 0) != 0;
    }

    TempDir dir;
    CRecordingWindow mainWindow;
    CScopedMainWindow scopedMain{mainWindow.GetSafeHwnd()};
};
