#include "COmbImageIO.h"

#include "CBitran.h"
#include "CFits.h"
#include "CJpeg.h"
#include "CMutoh.h"
#include "CSbig.h"
#include "CTiff.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "FileioMsgBox.h"
#include "IoStrings.h"
#include "Kernel.h"
#include "Messages.h"
#include "StringTable.h"

#include <cmath>
#include <cstddef>

namespace {

const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

bool Quiet(const CReadParam* param)
{
    return param && param->GetQuiet();
}

// The window that hears a read's progress: none for a quiet read.
HWND ProgressWindow(const CReadParam* param)
{
    return Quiet(param) ? nullptr : GetMainWindow();
}

// Keeps the result for the caller of a quiet read; tells the user of any
// other read's failure.
void Finish(int code, const char* path, CReadParam* param)
{
    if (param) {
        param->SetResult(code);
    }
    if (!Quiet(param)) {
        COmbImageIO::ReportReadError(code, path);
    }
}

// Folds v := scale * v + zero into every value of a floating-point image.
template <typename T>
void FoldPixels(COmbImage* image, T scale, T zero)
{
    const std::size_t count = static_cast<std::size_t>(image->GetWidth());
    for (int p = 0; p < image->GetPlanes(); ++p) {
        for (int y = 0; y < image->GetHeight(); ++y) {
            T* row = static_cast<T*>(image->GetImageAdr(0, y, p, 0));
            for (std::size_t x = 0; x < count; ++x) {
                row[x] = scale * row[x] + zero;
            }
        }
    }
}

}  // namespace

void COmbImageIO::ReportReadError(int code, const char* path)
{
    if (code != FIO_OK && code != FIO_CANCELED) {
        FileioMsgBox(GetMainWindow(), code, AfxGetAppName(), path ? path : "", MB_ICONEXCLAMATION);
    }
}

int COmbImageIO::GetAutoLevel()
{
    int autoLevel = 1;
    CRegistry::Read("General", "AutoLevelOnOpen", 1, &autoLevel, DATATYPE_FLAG);
    return autoLevel;
}

int COmbImageIO::ReadFile(COmbImage* image, CString path, CReadParam* param, int bits, int* autoLevel)
{
    if (!image) {
        return 0;
    }
    image->Init();
    if (!ReadImageFileAs(image, path, param, bits)) {
        image->Empty();
        return 0;
    }
    if (!ChangeBits(image, bits, ProgressWindow(param))) {
        image->Empty();
        if (param) {
            param->SetResult(FIO_NO_MEMORY);
        }
        if (!Quiet(param)) {
            ReportReadError(FIO_NO_MEMORY, "");
        }
        return 0;
    }
    if (autoLevel) {
        *autoLevel = GetAutoLevel();
    }
    return 1;
}

int COmbImageIO::ReadHeader(COmbImage* image, CString path, CReadParam* param)
{
    if (!image) {
        return 0;
    }
    image->Init();
    return ReadImageHeader(image, path, param) ? 1 : 0;
}

int COmbImageIO::ReadImageFile(COmbImage* image, const char* path, CReadParam* param)
{
    return ReadImageFileAs(image, path, param, 0);
}

int COmbImageIO::ReadImageFileAs(COmbImage* image, const char* path, CReadParam* param, int bits)
{
    if (!image) {
        return 0;
    }
    image->Empty();
    const int type = param ? param->GetFileType() : IMAGE_FILE_UNKNOWN;
    const HWND wnd = ProgressWindow(param);
    int code = FIO_UNREADABLE_TYPE;
    switch (type) {
    case IMAGE_FILE_FITS:
    case IMAGE_FILE_FITS_UNSIGNED: {
        CRect part;
        param->GetPartRect(&part);
        const int isSigned = type == IMAGE_FILE_FITS ? 1 : 0;
        if (bits == -32) {
            code = CFits::ReadFloat(image, path, isSigned, &part, wnd, Text(IDS_IO_READING), &FoldsScaling);
        } else {
            code = CFits::Read(image, path, isSigned, &part, wnd, Text(IDS_IO_READING));
        }
        break;
    }
    case IMAGE_FILE_MUTOH_MTF:
    case IMAGE_FILE_MUTOH_BIN:
        code = CMutoh::Read(image, path, type == IMAGE_FILE_MUTOH_MTF ? MUTOH_MTF : MUTOH_BIN, wnd,
                            Text(IDS_IO_READING));
        break;
    case IMAGE_FILE_SBIG:
        code = CSbig::Read(image, path, wnd, Text(IDS_IO_READING));
        break;
    case IMAGE_FILE_TIFF:
        code = CTiff::Read(image, path, wnd, Text(IDS_IO_READING));
        break;
    case IMAGE_FILE_JPEG:
        code = CJpeg::Read(image, path, wnd, Text(IDS_IO_READING));
        break;
    case IMAGE_FILE_BITRAN: {
        CBitranParam bitran;
        code = CBitran::Read(image, path, &bitran, wnd, Text(IDS_IO_READING));
        bool flatDone = false;
        if (code == FIO_OK && !bitran.GetDarkFile().empty()) {
            code = BitranDarkClb(image, bitran.GetDarkFile().c_str(), bitran.GetDarkConvert(), wnd);
        }
        if (code == FIO_OK && !bitran.GetFlatFile().empty()) {
            code = BitranFlatClb(image, bitran.GetFlatFile().c_str(), bitran.GetFlatConvert(),
                                 bitran.GetFlatDarkFile().c_str(), bitran.GetFlatDarkConvert(), wnd);
            flatDone = code == FIO_OK;
        }
        if (code == FIO_OK) {
            code = CBitran::Conversion(image, &bitran, wnd, Text(IDS_IO_CONVERTING));
        }
        if (code == FIO_OK && flatDone && GetAutoLevel()) {
            // The level stored with the camera file was for the uncorrected
            // values: the caller's auto level applies instead.
            image->SetOwnLevel(0);
        }
        break;
    }
    default:
        break;
    }
    Finish(code, path, param);
    if (code != FIO_OK) {
        image->Empty();
        return 0;
    }
    return 1;
}

int COmbImageIO::ReadImageHeader(COmbImage* image, const char* path, CReadParam* param)
{
    if (!image) {
        return 0;
    }
    image->Empty();
    const int type = param ? param->GetFileType() : IMAGE_FILE_UNKNOWN;
    const HWND wnd = ProgressWindow(param);
    int code = FIO_UNREADABLE_TYPE;
    switch (type) {
    case IMAGE_FILE_FITS:
    case IMAGE_FILE_FITS_UNSIGNED:
        code = CFits::ReadHeader(image, path, wnd, Text(IDS_IO_READING));
        break;
    case IMAGE_FILE_MUTOH_MTF:
    case IMAGE_FILE_MUTOH_BIN:
        code = CMutoh::ReadHeader(image, path, type == IMAGE_FILE_MUTOH_MTF ? MUTOH_MTF : MUTOH_BIN, wnd,
                                  Text(IDS_IO_READING));
        break;
    case IMAGE_FILE_SBIG:
        code = CSbig::ReadHeader(image, path, wnd, Text(IDS_IO_READING));
        break;
    case IMAGE_FILE_TIFF:
        code = CTiff::ReadHeader(image, path, wnd, Text(IDS_IO_READING));
        break;
    case IMAGE_FILE_JPEG: {
        int components = 0;
        code = CJpeg::ReadHeader(image, path, &components, wnd, Text(IDS_IO_READING));
        break;
    }
    case IMAGE_FILE_BITRAN: {
        CBitranParam bitran;
        code = CBitran::ReadHeader(image, path, &bitran, wnd, Text(IDS_IO_READING));
        break;
    }
    default:
        break;
    }
    Finish(code, path, param);
    if (code != FIO_OK) {
        image->Empty();
        return 0;
    }
    return 1;
}

namespace {

// Reads a calibration frame for image: FIO_OK with the frame in 32-bit
// floats, FIO_OK with an empty frame when the file does not read (the image
// then stays uncorrected), FIO_CANCELED, or FIO_SIZE_MISMATCH for a frame
// of another size.
int ReadCalibrationFrame(COmbImage* image, COmbImage& frame, const char* path, int convert, UINT textId, HWND wnd)
{
    int code = CBitran::Read(&frame, path, wnd, Text(textId));
    if (code == FIO_CANCELED) {
        return code;
    }
    if (code != FIO_OK) {
        frame.Empty();
        return FIO_OK;
    }
    if (frame.GetWidth() != image->GetWidth() || frame.GetHeight() != image->GetHeight()) {
        return FIO_SIZE_MISMATCH;
    }
    code = CBitran::DlkFltCorrection(image, convert, wnd, Text(textId));
    if (code != FIO_OK) {
        return code;
    }
    if (!frame.CImage::ChangeBits(-32, 0, 1, wnd, Text(IDS_IO_CHANGING_BITS))) {
        frame.Empty();  // no memory for the frame: the image stays uncorrected
    }
    return FIO_OK;
}

}  // namespace

int COmbImageIO::BitranDarkClb(COmbImage* image, const char* darkPath, int convert, HWND wnd)
{
    if (!darkPath || !*darkPath) {
        return FIO_OK;
    }
    COmbImage dark;
    const int code = ReadCalibrationFrame(image, dark, darkPath, convert, IDS_IO_READING_DARK, wnd);
    if (code != FIO_OK || dark.IsEmpty()) {
        return code;
    }
    image->SetProgressHandle(wnd);
    image->DarkClbrtn(&dark, 1);
    return FIO_OK;
}

int COmbImageIO::BitranFlatClb(COmbImage* image, const char* flatPath, int flatConvert, const char* flatDarkPath,
                               int flatDarkConvert, HWND wnd)
{
    COmbImage flat;
    int code = ReadCalibrationFrame(image, flat, flatPath, flatConvert, IDS_IO_READING_FLAT, wnd);
    if (code != FIO_OK || flat.IsEmpty()) {
        return code;
    }
    code = BitranDarkClb(&flat, flatDarkPath, flatDarkConvert, wnd);
    if (code != FIO_OK) {
        return code;
    }
    // A pixel of the flat at zero or below would divide by zero or turn
    // the sign: such a flat is refused rather than applied in part.
    for (int y = 0; y < flat.GetHeight(); ++y) {
        const float* row = flat.GetPixelAdr(0, y, 0);
        for (int x = 0; x < flat.GetWidth(); ++x) {
            if (!(row[x] > 0.0f)) {
                return FIO_ZERO_IN_FLAT;
            }
        }
    }
    image->SetProgressHandle(wnd);
    image->FlatClbrtn(&flat, 1);
    return FIO_OK;
}

bool COmbImageIO::FoldsScaling(double bscale, double bzero)
{
    const float scale = static_cast<float>(bscale);
    const float zero = static_cast<float>(bzero);
    return std::fabs(zero) > 1e-6f || std::fabs(scale - 1.0f) > 1e-6f;
}

int COmbImageIO::ChangeBits(COmbImage* image, int bits, HWND wnd)
{
    // An image already in the depth keeps its values: converting would only
    // copy them into a new store.
    if (image->GetBitsPixel() != bits &&
        !image->CImage::ChangeBits(bits, image->IsSigned(), 1, wnd, Text(IDS_IO_CHANGING_BITS))) {
        return 0;
    }
    const float scale = static_cast<float>(image->GetBScale());
    const float zero = static_cast<float>(image->GetBZero());
    if (FoldsScaling(image->GetBScale(), image->GetBZero())) {
        // Integer depths cannot hold the physical values; they keep their
        // scaling.
        if (image->GetBitsPixel() == -32) {
            FoldPixels<float>(image, scale, zero);
        } else if (image->GetBitsPixel() == -64) {
            FoldPixels<double>(image, image->GetBScale(), image->GetBZero());
        } else {
            return 1;
        }
        image->SetBScale(1.0);
        image->SetBZero(0.0);
    }
    return 1;
}
