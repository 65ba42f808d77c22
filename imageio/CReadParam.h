// The file type and raw-read parameters of an image file, handed from the
// caller to the image readers.
#pragma once

#include "CObject.h"
#include "CRect.h"

// File type codes.
enum {
    IMAGE_FILE_UNKNOWN = 0,
    IMAGE_FILE_FITS = 1,
    IMAGE_FILE_MUTOH_MTF = 2,
    IMAGE_FILE_MUTOH_BIN = 3,
    IMAGE_FILE_SBIG = 4,
    IMAGE_FILE_TIFF = 5,
    IMAGE_FILE_JPEG = 6,
    IMAGE_FILE_BITRAN = 7,
    IMAGE_FILE_FITS_UNSIGNED = 8,  // 16- and 32-bit integer data read as unsigned
    IMAGE_FILE_NEF = 9,
    IMAGE_FILE_CRW = 10,
    IMAGE_FILE_CLIPBOARD = 11,
};
using IMAGE_FILE_TYPE = int;

class CReadParam : public CObject {
public:
    CReadParam() = default;
    CReadParam(const CReadParam&) = default;
    CReadParam& operator=(const CReadParam&) = default;
    ~CReadParam() override = default;

    int GetFileType() const { return m_nFileType; }
    void SetFileType(int type) { m_nFileType = type; }
    // The type when the readers take it (1 to 7), else 0.
    void SetFileTypeDefaulted(int type);
    // The same with the type of a file name.
    void SetFileTypeDefaulted(const char* path);

    int GetPcdResolution() const { return m_nPcdResolution; }
    void SetPcdResolution(int v) { m_nPcdResolution = v; }
    int GetBitsPixel() const { return m_nBitsPixel; }
    void SetBitsPixel(int v) { m_nBitsPixel = v; }
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int v) { m_nWidth = v; }
    int GetHeight() const { return m_nHeight; }
    void SetHeight(int v) { m_nHeight = v; }
    int GetPlanes() const { return m_nPlanes; }
    void SetPlanes(int v) { m_nPlanes = v; }
    int GetHeaderSize() const { return m_nHeaderSize; }
    void SetHeaderSize(int v) { m_nHeaderSize = v; }
    int GetByteOrder() const { return m_nByteOrder; }
    void SetByteOrder(int v) { m_nByteOrder = v; }
    int GetSigned() const { return m_nSigned; }
    void SetSigned(int v) { m_nSigned = v; }
    int GetMag() const { return m_nMag; }
    void SetMag(int v) { m_nMag = v; }
    void GetPartRect(CRect* rect) const { if (rect) *rect = m_rcPart; }
    void SetPartRect(const CRect* rect) { m_rcPart = rect ? *rect : CRect(); }

    // A quiet read shows nothing: no progress and no message. Its result
    // (a FileioResult code) is kept here for the caller, who tells the user
    // (COmbImageIO::ReportReadError) on its own thread. Work on other
    // threads reads quietly.
    int GetQuiet() const { return m_bQuiet; }
    void SetQuiet(int quiet) { m_bQuiet = quiet; }
    int GetResult() const { return m_nResult; }
    void SetResult(int code) { m_nResult = code; }

private:
    int m_nFileType = 0;
    int m_nPcdResolution = 0;
    int m_nBitsPixel = -32;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPlanes = 1;
    int m_nHeaderSize = 0;
    int m_nByteOrder = 0;
    int m_nSigned = 1;  // raw integer data is signed unless said otherwise
    int m_nMag = 1;
    CRect m_rcPart;
    int m_bQuiet = 0;
    int m_nResult = 0;  // FIO_OK
};
