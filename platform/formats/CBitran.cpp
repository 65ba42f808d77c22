#include "CBitran.h"

#include "FileBytes.h"
#include "FileioMsgBox.h"
#include "FormatProgress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char kMagic[8] = {'V', 'K', 'B', 'I', 'T', 'R', 'A', 'N'};
constexpr std::uint32_t kMaxSide = 65535;
constexpr std::uint32_t kKinds = 4;  // CCD, DRK, FLT, FDK
constexpr std::size_t kNameOffsets[3] = {64, 192, 320};

struct BitranHeader {
    int width = 0;
    int height = 0;
    std::uint32_t levelLow = 0;
    std::uint32_t levelHigh = 0;
    std::string names[3];  // dark, flat, flat-dark, as stored
};

std::uint32_t Little32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

int ParseHeader(const std::string& bytes, BitranHeader* h)
{
    const std::size_t magic = std::min(bytes.size(), sizeof kMagic);
    if (magic == 0 || std::memcmp(bytes.data(), kMagic, magic) != 0) {
        return FIO_BAD_FORMAT;
    }
    if (bytes.size() < static_cast<std::size_t>(CBitran::kHeaderSize)) {
        return FIO_TRUNCATED;
    }
    const std::uint32_t kind = Little32(bytes, 8);
    const std::uint32_t width = Little32(bytes, 12);
    const std::uint32_t height = Little32(bytes, 16);
    const std::uint32_t bits = Little32(bytes, 20);
    if (kind >= kKinds || width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        return FIO_BAD_FORMAT;
    }
    if (bits != 16) {
        return FIO_UNSUPPORTED;
    }
    for (std::size_t at = 32; at < 48; at += 4) {
        if (Little32(bytes, at) != 0) {
            return FIO_UNSUPPORTED;  // a conversion this program does not know
        }
    }
    for (int i = 0; i < 3; ++i) {
        const char* field = bytes.data() + kNameOffsets[i];
        const void* end = std::memchr(field, '\0', CBitran::kNameSize);
        if (!end) {
            return FIO_BAD_FORMAT;
        }
        h->names[i].assign(field, static_cast<const char*>(end));
    }
    h->width = static_cast<int>(width);
    h->height = static_cast<int>(height);
    h->levelLow = Little32(bytes, 24);
    h->levelHigh = Little32(bytes, 28);
    return FIO_OK;
}

int ReadFileAndHeader(const char* path, std::string* bytes, BitranHeader* h)
{
    const int code = ReadWholeFile(path, bytes);
    if (code != FIO_OK) {
        return code;
    }
    return ParseHeader(*bytes, h);
}

// A frame name taken in the folder of the file that names it.
std::string FramePath(const char* imagePath, const std::string& name)
{
    if (name.empty() || name[0] == '/') {
        return name;
    }
    const std::string image = imagePath;
    const std::size_t slash = image.find_last_of('/');
    return slash == std::string::npos ? name : image.substr(0, slash + 1) + name;
}

void SetFileData(CImage* image, const char* path, const BitranHeader& h)
{
    image->SetOrgFileName(path);
    image->SetOrgFileFormat(CBitran::FormatName());
    image->SetOrgBitsPixel(16);
    image->SetOrgPlanes(1);
    image->SetSaveableFormat(0);
    image->SetSaveableFile(0);
    if (h.levelHigh > h.levelLow) {
        image->SetLevel(0, h.levelLow, h.levelHigh);
        image->SetOwnLevel(1);
    }
}

}  // namespace

const char* CBitran::FormatName()
{
    return "Bitran";
}

void CBitran::SetFrames(CBitranParam* param, const char* path, const std::string* names)
{
    if (param) {
        param->darkFile_ = FramePath(path, names[0]);
        param->flatFile_ = FramePath(path, names[1]);
        param->flatDarkFile_ = FramePath(path, names[2]);
    }
}

int CBitran::Read(CImage* image, const char* path, CBitranParam* param, HWND wnd, const char* text)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    std::string bytes;
    BitranHeader h;
    int code = ReadFileAndHeader(path, &bytes, &h);
    if (code != FIO_OK) {
        return code;
    }
    const std::size_t width = static_cast<std::size_t>(h.width);
    if (bytes.size() - kHeaderSize < width * 2 * static_cast<std::size_t>(h.height)) {
        return FIO_TRUNCATED;
    }
    CImage result;
    if (!result.Create(16, h.width, h.height, 1, 1.0, 0.0, 0)) {
        return FIO_NO_MEMORY;
    }
    CFormatProgress progress(wnd, text, h.height);
    std::size_t pos = kHeaderSize;
    for (int y = 0; y < h.height; ++y) {
        auto* row = static_cast<std::uint16_t*>(result.GetImageAdr(0, y, 0, 0));
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = pos + 2 * x;
            row[x] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8));
        }
        pos += width * 2;
        if (!progress.Step()) {
            return FIO_CANCELED;
        }
    }
    SetFileData(&result, path, h);
    SetFrames(param, path, h.names);
    image->Swap(&result);
    return FIO_OK;
}

int CBitran::Read(CImage* image, const char* path, HWND wnd, const char* text)
{
    return Read(image, path, nullptr, wnd, text);
}

int CBitran::ReadHeader(CImage* image, const char* path, CBitranParam* param, HWND, const char*)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    std::string bytes;
    BitranHeader h;
    const int code = ReadFileAndHeader(path, &bytes, &h);
    if (code != FIO_OK) {
        return code;
    }
    CImage result;
    result.SetHeaderShape(16, h.width, h.height, 1, 0);
    SetFileData(&result, path, h);
    SetFrames(param, path, h.names);
    image->Swap(&result);
    return FIO_OK;
}

int CBitran::DlkFltCorrection(CImage* image, int convert, HWND wnd, const char* text)
{
    if (!image || image->IsEmpty()) {
        return FIO_BAD_IMAGE;
    }
    if (convert != 0) {
        return FIO_UNSUPPORTED;
    }
    if (image->GetBitsPixel() == -32) {
        return FIO_OK;
    }
    return image->ChangeBits(-32, image->IsSigned(), 1, wnd, text) ? FIO_OK : FIO_NO_MEMORY;
}

int CBitran::Conversion(CImage* image, const CBitranParam* param, HWND, const char*)
{
    if (!image || image->IsEmpty()) {
        return FIO_BAD_IMAGE;
    }
    return (param && param->GetConvert() != 0) ? FIO_UNSUPPORTED : FIO_OK;
}
