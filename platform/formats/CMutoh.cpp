#include "CMutoh.h"

#include "AtomicFile.h"
#include "FileBytes.h"
#include "FileioMsgBox.h"
#include "FormatProgress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char kMagic[8] = {'V', 'K', 'M', 'U', 'T', 'O', 'H', '1'};
constexpr std::uint32_t kMaxSide = 65535;

struct MutohHeader {
    int width = 0;
    int height = 0;
    int bits = 0;
};

std::uint32_t Little32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

void PutLittle32(std::string* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

int ParseHeader(const std::string& bytes, int mutohType, MutohHeader* h)
{
    const std::size_t magic = std::min(bytes.size(), sizeof kMagic);
    if (magic == 0 || std::memcmp(bytes.data(), kMagic, magic) != 0) {
        return FIO_BAD_FORMAT;
    }
    if (bytes.size() < static_cast<std::size_t>(CMutoh::kHeaderSize)) {
        return FIO_TRUNCATED;
    }
    const std::uint32_t kind = Little32(bytes, 8);
    const std::uint32_t width = Little32(bytes, 12);
    const std::uint32_t height = Little32(bytes, 16);
    const std::uint32_t bits = Little32(bytes, 20);
    const std::uint32_t planes = Little32(bytes, 24);
    const std::uint32_t order = Little32(bytes, 28);
    if (kind != static_cast<std::uint32_t>(mutohType == MUTOH_MTF ? MUTOH_MTF : MUTOH_BIN)) {
        return FIO_BAD_FORMAT;
    }
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        return FIO_BAD_FORMAT;
    }
    if ((bits != 8 && bits != 16) || planes != 1 || order != 0) {
        return FIO_UNSUPPORTED;
    }
    h->width = static_cast<int>(width);
    h->height = static_cast<int>(height);
    h->bits = static_cast<int>(bits);
    return FIO_OK;
}

int ReadFileAndHeader(const char* path, int mutohType, std::string* bytes, MutohHeader* h)
{
    const int code = ReadWholeFile(path, bytes);
    if (code != FIO_OK) {
        return code;
    }
    return ParseHeader(*bytes, mutohType, h);
}

void SetFileData(CImage* image, const char* path, int mutohType, const MutohHeader& h)
{
    image->SetOrgFileName(path);
    image->SetOrgFileFormat(CMutoh::FormatName(mutohType));
    image->SetOrgBitsPixel(h.bits);
    image->SetOrgPlanes(1);
    image->SetSaveableFormat(1);
    image->SetSaveableFile(1);
}

}  // namespace

const char* CMutoh::FormatName(int mutohType)
{
    return mutohType == MUTOH_MTF ? "Mutoh MTF ﾌｫｰﾏｯﾄ" : "Mutoh BIN ﾌｫｰﾏｯﾄ";
}

int CMutoh::Read(CImage* image, const char* path, int mutohType, HWND wnd, const char* text)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    std::string bytes;
    MutohHeader h;
    int code = ReadFileAndHeader(path, mutohType, &bytes, &h);
    if (code != FIO_OK) {
        return code;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.bits / 8);
    if (bytes.size() - kHeaderSize < rowBytes * static_cast<std::size_t>(h.height)) {
        return FIO_TRUNCATED;
    }
    CImage result;
    if (!result.Create(h.bits, h.width, h.height, 1, 1.0, 0.0, 0)) {
        return FIO_NO_MEMORY;
    }
    CFormatProgress progress(wnd, text, h.height);
    std::size_t pos = kHeaderSize;
    for (int y = 0; y < h.height; ++y) {
        if (h.bits == 8) {
            std::memcpy(result.GetImageAdr(0, y, 0, 0), bytes.data() + pos, rowBytes);
        } else {
            auto* row = static_cast<std::uint16_t*>(result.GetImageAdr(0, y, 0, 0));
            for (int x = 0; x < h.width; ++x) {
                const std::size_t at = pos + 2 * static_cast<std::size_t>(x);
                row[x] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                    (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8));
            }
        }
        pos += rowBytes;
        if (!progress.Step()) {
            return FIO_CANCELED;
        }
    }
    SetFileData(&result, path, mutohType, h);
    image->Swap(&result);
    return FIO_OK;
}

int CMutoh::ReadHeader(CImage* image, const char* path, int mutohType, HWND, const char*)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    std::string bytes;
    MutohHeader h;
    const int code = ReadFileAndHeader(path, mutohType, &bytes, &h);
    if (code != FIO_OK) {
        return code;
    }
    CImage result;
    result.SetHeaderShape(h.bits, h.width, h.height, 1, 0);
    SetFileData(&result, path, mutohType, h);
    image->Swap(&result);
    return FIO_OK;
}

int CMutoh::Write(const CImage* image, const char* path, int mutohType, HWND wnd, const char* text)
{
    if (!image || image->IsEmpty() || (image->GetBitsPixel() != 8 && image->GetBitsPixel() != 16) ||
        image->IsSigned() || image->GetPlanes() != 1 || image->GetWidth() > static_cast<int>(kMaxSide) ||
        image->GetHeight() > static_cast<int>(kMaxSide)) {
        return FIO_BAD_IMAGE;
    }
    std::string header(kMagic, sizeof kMagic);
    PutLittle32(&header, mutohType == MUTOH_MTF ? MUTOH_MTF : MUTOH_BIN);
    PutLittle32(&header, static_cast<std::uint32_t>(image->GetWidth()));
    PutLittle32(&header, static_cast<std::uint32_t>(image->GetHeight()));
    PutLittle32(&header, static_cast<std::uint32_t>(image->GetBitsPixel()));
    PutLittle32(&header, 1);
    PutLittle32(&header, 0);
    header.resize(kHeaderSize, '\0');

    CAtomicFile target(path);
    if (!target.IsReady()) {
        return FIO_CREATE_ERROR;
    }
    if (!target.Write(header)) {
        return FIO_WRITE_ERROR;
    }
    CFormatProgress progress(wnd, text, image->GetHeight());
    const std::size_t width = static_cast<std::size_t>(image->GetWidth());
    std::string rowBytes;
    for (int y = 0; y < image->GetHeight(); ++y) {
        rowBytes.clear();
        if (image->GetBitsPixel() == 8) {
            rowBytes.assign(static_cast<const char*>(image->GetImageAdr(0, y, 0)), width);
        } else {
            const auto* row = static_cast<const std::uint16_t*>(image->GetImageAdr(0, y, 0));
            for (std::size_t x = 0; x < width; ++x) {
                rowBytes.push_back(static_cast<char>(row[x] & 0xFF));
                rowBytes.push_back(static_cast<char>(row[x] >> 8));
            }
        }
        if (!target.Write(rowBytes)) {
            return FIO_WRITE_ERROR;
        }
        if (!progress.Step()) {
            return FIO_CANCELED;
        }
    }
    return target.Commit() ? FIO_OK : FIO_WRITE_ERROR;
}
