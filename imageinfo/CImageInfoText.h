// The lines of the image information dialog, built without any window: the
// file the image came from (name, place, format, dates, size), the capture
// data of the camera texts and the FITS header, the image's size, mode and
// display levels, the pixel statistics of each plane and the reference
// points. The dialog reads the file's data from the file system and passes
// it in, so the lines depend only on their inputs.
#pragma once

#include "CString.h"
#include "Win32Types.h"

#include <ctime>
#include <vector>

class COmbImage;

// What the information lines show of a file; times in local time.
struct ImageFileInfo {
    std::tm created{};
    std::tm written{};
    std::tm accessed{};
    unsigned long long size = 0;
    bool readOnly = false;
};

class CImageInfoText {
public:
    // The lines. file: the data of the image's file, null when the image
    // has no file or its data could not be read. withStatistics: false
    // leaves out the pixel statistics (and their progress messages).
    // progress: the window that receives UM_MAIN_PROGRESS while the
    // statistics are gathered, null for none.
    static std::vector<CString> BuildLines(const COmbImage& image, const ImageFileInfo* file, bool withStatistics,
                                           HWND progress);

    // File name and extension of a path ("/" or "\" separators); empty for
    // an empty path.
    static CString GetFileName(const char* path);
    // The folder of a path without its last separator (the root stays
    // "/"); empty for an empty path or a bare name.
    static CString GetPathName(const char* path);
    // The file's times in local time, its size and whether it may not be
    // written; 0 when the file cannot be opened for reading. The creation
    // time is the file's birth time where the file system keeps one, else
    // its last write (the change time is no stand-in: a rename or a change
    // of mode moves it past every write).
    static int GetFileInfo(const char* path, ImageFileInfo* info);

    // "整数16ﾋﾞｯﾄ 1ﾌﾟﾚｰﾝ", "実数32ﾋﾞｯﾄ"; empty for 0 bits.
    static CString GetBitCountString(int bits, int planes);
    // A "," before every group of three digits from the right.
    static CString InsertComma(const char* digits);
    // The size line in bytes, kilobytes or megabytes.
    static CString GetFileSizeInfo(unsigned long long size);

    // Smallest, largest and mean value of a plane's stored pixels; pixels
    // that are not numbers are left out (all three are NaN when no pixel
    // is a number). Progress goes to the window as percent of planes
    // planes, plane being the one measured now.
    static void GetMinMaxAvg(const COmbImage& image, int plane, int planes, HWND progress, double* minimum,
                             double* maximum, double* mean);
};
