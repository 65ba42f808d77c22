// Bitran camera files in a layout of our own (no public description of the
// camera maker's layout was found; see docs/image-files.md). The four kinds
// share it: CCD images, DRK dark frames, FLT flat frames and FDK dark frames
// of the flats.
//
//   offset  size  content (integers little-endian, unsigned)
//        0     8  the text "VKBITRAN"
//        8     4  kind: 0 CCD, 1 DRK, 2 FLT, 3 FDK
//       12     4  width in pixels, 1 to 65535
//       16     4  height in pixels, 1 to 65535
//       20     4  bits per pixel: 16
//       24     4  display level low
//       28     4  display level high (the image's own level when above low)
//       32    16  conversion settings of the image, the dark, the flat and
//                 the flat-dark frame: 0 (the values are used as stored)
//       48    16  zero
//       64   128  dark frame file name (UTF-8, ends with a NUL; empty: none)
//      192   128  flat frame file name
//      320   128  flat-dark frame file name
//      448    64  zero
//      512        the pixels, 16-bit unsigned, row by row from the top row
//
// A file name without a leading "/" is taken in the folder of the file that
// names it. Results are FileioResult codes (FileioMsgBox.h).
#pragma once

#include "CImage.h"
#include "Win32Types.h"

#include <string>

// The calibration frames a Bitran image names, with their conversion
// settings; filled by CBitran::Read.
class CBitranParam {
public:
    const std::string& GetDarkFile() const { return darkFile_; }
    const std::string& GetFlatFile() const { return flatFile_; }
    const std::string& GetFlatDarkFile() const { return flatDarkFile_; }
    int GetConvert() const { return convert_; }
    int GetDarkConvert() const { return darkConvert_; }
    int GetFlatConvert() const { return flatConvert_; }
    int GetFlatDarkConvert() const { return flatDarkConvert_; }

private:
    friend class CBitran;
    std::string darkFile_;
    std::string flatFile_;
    std::string flatDarkFile_;
    int convert_ = 0;
    int darkConvert_ = 0;
    int flatConvert_ = 0;
    int flatDarkConvert_ = 0;
};

class CBitran {
public:
    static constexpr int kHeaderSize = 512;
    static constexpr int kNameSize = 128;

    // The format name the reader gives its images ("Bitran").
    static const char* FormatName();

    // Reads the image (16-bit unsigned, one plane) and, with a param, the
    // calibration frames it names. The window gets the progress report
    // with the text and may cancel it. On failure the image is left as it
    // was.
    static int Read(CImage* image, const char* path, CBitranParam* param, HWND wnd, const char* text);
    // A plain read, of a calibration frame.
    static int Read(CImage* image, const char* path, HWND wnd, const char* text);
    // Reads the shape, file data and, with a param, the frames named,
    // without pixels.
    static int ReadHeader(CImage* image, const char* path, CBitranParam* param, HWND wnd, const char* text);

    // Prepares the image for a correction with a frame of the conversion
    // setting: the image is turned into 32-bit floating point, so the
    // correction neither rounds nor clips.
    static int DlkFltCorrection(CImage* image, int convert, HWND wnd, const char* text);
    // Brings the read (and corrected) image to the form the param's own
    // conversion setting gives; with 0 the values stay as they are.
    static int Conversion(CImage* image, const CBitranParam* param, HWND wnd, const char* text);

private:
    // The frame names of a file, taken in its folder, into the param.
    static void SetFrames(CBitranParam* param, const char* path, const std::string* names);
};
