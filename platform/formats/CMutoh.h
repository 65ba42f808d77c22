// Mutoh MTF and BIN images in a layout of our own (no public description of
// the camera maker's layout was found; see docs/image-files.md):
//
//   offset  size  content (integers little-endian, unsigned)
//        0     8  the text "VKMUTOH1"
//        8     4  kind: 1 MTF, 0 BIN (MUTOH_TYPE)
//       12     4  width in pixels, 1 to 65535
//       16     4  height in pixels, 1 to 65535
//       20     4  bits per pixel: 8 or 16
//       24     4  planes: 1
//       28     4  byte order of the pixels: 0 little-endian
//       32    32  zero
//       64        the pixels, unsigned, row by row from the top row, each
//                 in 1 or 2 bytes (little-endian)
//
// Bytes after the last row are ignored. Results are FileioResult codes
// (FileioMsgBox.h).
#pragma once

#include "CImage.h"
#include "Win32Types.h"

enum MUTOH_TYPE : int {
    MUTOH_BIN = 0,
    MUTOH_MTF = 1,
};

class CMutoh {
public:
    static constexpr int kHeaderSize = 64;

    // The format name the reader gives its images ("Mutoh MTF ﾌｫｰﾏｯﾄ",
    // "Mutoh BIN ﾌｫｰﾏｯﾄ").
    static const char* FormatName(int mutohType);

    // Reads an image of the kind (MUTOH_TYPE; a file of the other kind is
    // refused): 8- or 16-bit unsigned pixels in one plane. The window gets
    // the progress report with the text and may cancel it. On failure the
    // image is left as it was.
    static int Read(CImage* image, const char* path, int mutohType, HWND wnd, const char* text);
    // Reads the shape and file data without pixels.
    static int ReadHeader(CImage* image, const char* path, int mutohType, HWND wnd, const char* text);
    // Writes an 8- or 16-bit unsigned one-plane image as the kind. The file
    // is replaced only when everything was written.
    static int Write(const CImage* image, const char* path, int mutohType, HWND wnd, const char* text);
};
