// SBIG images as the published SBIG image format lays them out: a header of
// 2048 bytes of text ("ST-7 Image" or "ST-7 Compressed Image" on the first
// line, then "Name = value" lines ending in LF CR, "End" and Ctrl-Z, padded
// with NULs), then 16-bit little-endian unsigned pixels row by row from the
// top. In the compressed form each row starts with its byte length (16-bit
// little-endian); a row as long as its raw pixels is stored raw, any other
// row holds its first pixel in two bytes and then for each further pixel
// either a signed byte difference to the previous one or the byte 0x80
// followed by the pixel in two bytes.
//
// The type word names the camera (one bit each; 0x8000 requests
// compression). Results are FileioResult codes (FileioMsgBox.h).
#pragma once

#include "CImage.h"
#include "Win32Types.h"

class CSbig {
public:
    static constexpr unsigned short kCompressed = 0x8000;

    // Reads the image: 16-bit unsigned pixels in one plane, the format name
    // (the header's first line) as the origin format, the camera as camera
    // model, the display level from Background and Range (an own level),
    // and EXPTIME, INSTRUME and CCD-TEMP cards from the header.
    static int Read(CImage* image, const char* path, HWND wnd, const char* text);
    static int ReadHeader(CImage* image, const char* path, HWND wnd, const char* text);
    // Writes a 16-bit unsigned one-plane image for the camera of the type
    // word, compressed when its 0x8000 bit is set. The file is replaced only
    // when everything was written.
    static int Write(const CImage* image, const char* path, unsigned short type, HWND wnd, const char* text);

    // The type word of the camera an image was read from (its origin format
    // name); 0 when it did not come from an SBIG file.
    static unsigned short GetSbigType(const CImage* image);
    // The camera's name for a type word ("ST-7"; "STV" for any other).
    static const char* GetCameraName(unsigned short type);
    // Whether a file name extension (without its dot) suits the camera: its
    // own extension ("ST7" for the ST-7, "2K" also for the ST-2K) or one
    // that any SBIG camera uses (digits only, R, G, B, "ST", "SBIG...").
    static int IsSbigType(unsigned short type, const char* ext);
    // Whether the image still holds data of the camera's depth (the type's
    // 16 bits, 8 for odd types).
    static int IsWritable(const CImage* image, unsigned short type);
    // Whether a format name says the file was compressed.
    static int GetSbigCompression(const char* formatName);
};
