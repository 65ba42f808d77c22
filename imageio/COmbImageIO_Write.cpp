#include "COmbImageIO.h"

#include "AtomicGroup.h"
#include "CFits.h"
#include "CMutoh.h"
#include "CSbig.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "FileioMsgBox.h"
#include "IoStrings.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SaveImageChoices.h"
#include "StringTable.h"

#include <new>
#include <string>

namespace {

ISaveImageChoices* g_choices = nullptr;

constexpr const char* kIoKey = "IO";

const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

void ReportError(int code, const char* path)
{
    // A save group that holds the file tells it, once for all its files.
    if (code != FIO_OK && code != FIO_CANCELED && !CAtomicGroup::TakeFailure(path ? path : "", code)) {
        FileioMsgBox(GetMainWindow(), code, AfxGetAppName(), path, MB_ICONEXCLAMATION);
    }
}

bool IsFitsBits(int bits)
{
    return bits == 8 || bits == 16 || bits == 32 || bits == -32 || bits == -64;
}

// The FITS choices; the preset when no one answers.
int AskFitsBitsPixel(int* bits)
{
    return g_choices ? g_choices->ChooseFitsBitsPixel(bits) : IDOK;
}

int AskChangeBitsMode(int* mode)
{
    return g_choices ? g_choices->ChooseChangeBitsMode(mode) : IDOK;
}

int AskSbigCompression(const char* camera, int* compress)
{
    return g_choices ? g_choices->ChooseSbigCompression(camera, compress) : IDOK;
}

// The raw range of the image's planes (0 for a plane without values).
void GetRanges(const CImage* image, double* minima, double* maxima)
{
    for (int p = 0; p < CImage::kMaxPlanes; ++p) {
        minima[p] = 0.0;
        maxima[p] = 0.0;
    }
    for (int p = 0; p < image->GetPlanes() && p < CImage::kMaxPlanes; ++p) {
        image->GetMinMax(p, &minima[p], &maxima[p]);
    }
}

// How values that do not fit the target are reduced: 0 clip, 3 compress;
// -1 when the user cancelled.
int ReductionMode(const CImage* image, int bits, int isSigned, int ask, const double* minima, const double* maxima)
{
    if (!ask || bits < 0) {
        return CImage::kChangeBitsClip;
    }
    if (image->IsBitsChangeableRaw(bits, minima, maxima, isSigned)) {
        return CImage::kChangeBitsClip;
    }
    int mode = -1;
    CRegistry::Read(kIoKey, "SaveFitsLevelExpansion", -1, &mode);
    if (mode >= 0) {
        return mode;
    }
    int choice = 0;
    CRegistry::Read(kIoKey, "ChangeBitsMode", 0, &choice);
    if (AskChangeBitsMode(&choice) != IDOK) {
        return -1;
    }
    CRegistry::Write(kIoKey, "ChangeBitsMode", choice);
    return choice == 1 ? CImage::kChangeBitsCompress : CImage::kChangeBitsClip;
}

// The image converted to the bits (unsigned) unless it is of that depth
// already; null when the user cancelled or memory ran out (then told).
const CImage* ConvertForWriting(CImage* image, int bits, int ask, CImage* converted)
{
    if (image->GetBitsPixel() == bits && !image->IsSigned()) {
        return image;
    }
    double minima[CImage::kMaxPlanes];
    double maxima[CImage::kMaxPlanes];
    GetRanges(image, minima, maxima);
    const int mode = ReductionMode(image, bits, 0, ask, minima, maxima);
    if (mode < 0) {
        return nullptr;
    }
    if (!converted->ChangeBits(image, bits, 0, mode, GetMainWindow(), Text(IDS_IO_CHANGING_BITS))) {
        ReportError(FIO_NO_MEMORY, "");
        return nullptr;
    }
    return converted;
}

}  // namespace

ISaveImageChoices* SetSaveImageChoices(ISaveImageChoices* choices)
{
    ISaveImageChoices* previous = g_choices;
    g_choices = choices;
    return previous;
}

ISaveImageChoices* GetSaveImageChoices()
{
    return g_choices;
}

int COmbImageIO::WriteImageFile(COmbImage* image, const char* path, int ask)
{
    if (!image) {
        return 0;
    }
    switch (GetFileType(path)) {
    case IMAGE_FILE_FITS:
        return WriteFitsFile(image, path, ask);
    case IMAGE_FILE_MUTOH_MTF:
        return WriteMutohFile(image, path, MUTOH_MTF, ask);
    case IMAGE_FILE_MUTOH_BIN:
        return WriteMutohFile(image, path, MUTOH_BIN, ask);
    case IMAGE_FILE_SBIG:
        return WriteSbigFile(image, path, ask);
    default:
        ReportError(FIO_UNWRITABLE_TYPE, path);
        return 0;
    }
}

int COmbImageIO::WriteFitsFile(CImage* image, const char* path, int ask)
{
    int bits = image->GetOrgBitsPixel();
    if (ask) {
        // Until the user has chosen a depth, the one proposed is the depth
        // of the file the image came from (a 16-bit camera frame is offered
        // as 16 bits, not as the floats it is held in).
        const int own = IsFitsBits(image->GetOrgBitsPixel()) ? image->GetOrgBitsPixel() : image->GetBitsPixel();
        CRegistry::Read(kIoKey, "SaveFitsBitsPixel", own, &bits);
        if (AskFitsBitsPixel(&bits) != IDOK) {
            return 0;
        }
        if (!IsFitsBits(bits)) {
            AfxMessageBox(IDS_IO_FITS_BITS_CHOICE, MB_ICONEXCLAMATION);
            return 0;
        }
        CRegistry::Write(kIoKey, "SaveFitsBitsPixel", bits);
    }
    if (!IsFitsBits(bits)) {
        // An image made in memory has no file depth: it is kept as it is.
        bits = image->GetBitsPixel();
    }

    const CImage* written = image;
    CImage converted;
    if (bits != image->GetBitsPixel()) {
        double minima[CImage::kMaxPlanes];
        double maxima[CImage::kMaxPlanes];
        GetRanges(image, minima, maxima);
        // Integer data is signed as FITS defines it, except data that fits
        // only the unsigned range (a camera's 0 to 65535): that is written
        // unsigned, with the standard offset, instead of being clipped.
        int isSigned = 1;
        if (bits == 16 || bits == 32) {
            const bool fitsSigned = image->IsBitsChangeableRaw(bits, minima, maxima, 1) != 0;
            const bool fitsUnsigned = image->IsBitsChangeableRaw(bits, minima, maxima, 0) != 0;
            isSigned = (!fitsSigned && fitsUnsigned) ? 0 : 1;
        }
        const int mode = bits == -64 ? CImage::kChangeBitsClip
                                     : ReductionMode(image, bits, isSigned, ask, minima, maxima);
        if (mode < 0) {
            return 0;
        }
        if (!converted.ChangeBits(image, bits, isSigned, mode, GetMainWindow(), Text(IDS_IO_CHANGING_BITS))) {
            ReportError(FIO_NO_MEMORY, "");
            return 0;
        }
        written = &converted;
    }

    const int code = CFits::Write(written, path, GetMainWindow(), Text(IDS_IO_SAVING));
    if (code != FIO_OK) {
        ReportError(code, path);
        return 0;
    }
    image->SetSaveableFormat(1);
    image->SetSaveableFile(1);
    image->SetOrgFileName(path);
    image->SetOrgFileFormat(Text(IDS_IO_FORMAT_FITS));
    image->SetOrgBitsPixel(written->GetBitsPixel());
    image->SetOrgPlanes(written->GetPlanes());
    return 1;
}

int COmbImageIO::WriteMutohFile(CImage* image, const char* path, int mutohType, int ask)
{
    if (image->GetDimension() >= 3) {
        AfxMessageBox(IDS_IO_MUTOH_COLOR, MB_ICONEXCLAMATION);
        return 0;
    }
    CImage converted;
    const CImage* written = ConvertForWriting(image, 16, ask, &converted);
    if (!written) {
        return 0;
    }
    const int code = CMutoh::Write(written, path, mutohType, GetMainWindow(), Text(IDS_IO_SAVING));
    if (code != FIO_OK) {
        ReportError(code, path);
        return 0;
    }
    image->SetSaveableFormat(1);
    image->SetSaveableFile(1);
    image->SetOrgFileName(path);
    image->SetOrgFileFormat(Text(mutohType == MUTOH_MTF ? IDS_IO_FORMAT_MUTOH_MTF : IDS_IO_FORMAT_MUTOH_BIN));
    image->SetOrgBitsPixel(written->GetBitsPixel());
    image->SetOrgPlanes(1);
    return 1;
}

int COmbImageIO::WriteSbigFile(COmbImage* image, const char* path, int ask)
{
    unsigned short type = CSbig::GetSbigType(image);
    if (type == 0) {
        AfxMessageBox(IDS_IO_SBIG_NOT_SBIG, MB_ICONEXCLAMATION);
        return 0;
    }
    const std::string name = path ? path : "";
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    const std::string ext =
        (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? std::string() : name.substr(dot + 1);
    if (!CSbig::IsSbigType(type, ext.c_str())) {
        AfxMessageBox(IDS_IO_SBIG_OTHER_KIND, MB_ICONEXCLAMATION);
        return 0;
    }
    if (!CSbig::IsWritable(image, type)) {
        AfxMessageBox(IDS_IO_SBIG_DATA_CHANGED, MB_ICONEXCLAMATION);
        return 0;
    }
    if (image->GetDimension() >= 3) {
        AfxMessageBox(IDS_IO_SBIG_COLOR, MB_ICONEXCLAMATION);
        return 0;
    }
    if (!ask) {
        if (CSbig::GetSbigCompression(image->GetOrgFileFormat())) {
            type |= CSbig::kCompressed;
        }
    } else if (type != 1) {
        int compress = 0;
        CRegistry::Read(kIoKey, "SaveSbigCompression", 0, &compress);
        if (AskSbigCompression(CSbig::GetCameraName(type), &compress) != IDOK) {
            return 0;
        }
        CRegistry::Write(kIoKey, "SaveSbigCompression", compress);
        if (compress) {
            type |= CSbig::kCompressed;
        }
    }

    CImage converted;
    const CImage* written = ConvertForWriting(image, (type & 1) ? 8 : 16, ask, &converted);
    if (!written) {
        return 0;
    }
    const int code = CSbig::Write(written, path, type, GetMainWindow(), Text(IDS_IO_SAVING));
    if (code != FIO_OK) {
        ReportError(code, path);
        return 0;
    }
    return 1;
}
