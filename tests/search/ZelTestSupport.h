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

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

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

// A fresh folder in memory where the system has one, removed afterwards: a
// kill loses nothing the kernel already holds, so the saves' syncs to disk
// play no part here and would only slow every round.
struct MemoryFolder {
    MemoryFolder()
    {
        namespace fs = std::filesystem;
        const fs::path base = ::access("/dev/shm", W_OK | X_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string tmpl = (base / "vktest-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) {
            path = tmpl;
        }
    }
    ~MemoryFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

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
