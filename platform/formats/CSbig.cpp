#include "CSbig.h"

#include "AtomicFile.h"
#include "FileBytes.h"
#include "FileioMsgBox.h"
#include "FormatProgress.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 2048;
constexpr int kMaxSide = 65535;

struct Camera {
    unsigned short type;
    const char* name;
    const char* ext;
};

const Camera kCameras[] = {
    {2, "ST-4X", "ST4X"}, {4, "ST-5", "ST5"},     {8, "ST-6", "ST6"},    {16, "ST-7", "ST7"},
    {32, "ST-8", "ST8"},  {64, "ST-5C", "ST5C"},  {128, "ST-237", "ST237"}, {256, "ST-9", "ST9"},
    {512, "ST-10", "ST10"}, {2048, "ST-1K", "ST1K"}, {4096, "ST-2K", "ST2K"},
};
constexpr unsigned short kOtherCamera = 1024;  // STV and cameras the table does not name

std::string Upper(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) {
        return std::string();
    }
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The camera named by a first line "<camera> Image" or "<camera> Compressed
// Image"; empty when the line is not such a line.
std::string CameraOfFormat(const std::string& format)
{
    const std::string line = Trim(format);
    for (const char* tail : {" Compressed Image", " Image"}) {
        const std::size_t n = std::strlen(tail);
        if (line.size() > n && Upper(line.substr(line.size() - n)) == Upper(tail)) {
            return Trim(line.substr(0, line.size() - n));
        }
    }
    return std::string();
}

struct SbigHeader {
    std::string firstLine;
    std::string camera;
    bool compressed = false;
    std::map<std::string, std::string> values;  // keys in upper case
    int width = 0;
    int height = 0;

    bool Has(const char* key) const { return values.count(key) != 0; }
    double Number(const char* key, double fallback) const
    {
        const auto it = values.find(key);
        if (it == values.end()) {
            return fallback;
        }
        char* end = nullptr;
        const double v = std::strtod(it->second.c_str(), &end);
        return end == it->second.c_str() ? fallback : v;
    }
};

int ParseHeader(const std::string& bytes, SbigHeader* h)
{
    if (bytes.size() < kHeaderSize) {
        return bytes.empty() ? FIO_BAD_FORMAT : FIO_TRUNCATED;
    }
    const std::string text = bytes.substr(0, kHeaderSize);
    std::size_t pos = 0;
    bool first = true;
    bool ended = false;
    while (pos < text.size() && !ended) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) {
            eol = text.size();
        }
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.find('\x1a') != std::string::npos || line.find('\0') != std::string::npos) {
            line = line.substr(0, std::min(line.find('\x1a'), line.find('\0')));
            ended = true;
        }
        line = Trim(line);
        if (first) {
            h->firstLine = line;
            h->camera = CameraOfFormat(line);
            if (h->camera.empty()) {
                return FIO_BAD_FORMAT;
            }
            h->compressed = Upper(line).find("COMPRESSED") != std::string::npos;
            first = false;
            continue;
        }
        if (Upper(line) == "END") {
            break;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        h->values[Upper(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    const double w = h->Number("WIDTH", 0);
    const double hgt = h->Number("HEIGHT", 0);
    if (!(w >= 1 && w <= kMaxSide && hgt >= 1 && hgt <= kMaxSide)) {
        return FIO_BAD_FORMAT;
    }
    h->width = static_cast<int>(w);
    h->height = static_cast<int>(hgt);
    return FIO_OK;
}

void AddCard(CFitsHeader* header, const char* key, const std::string& value)
{
    char card[81];
    std::snprintf(card, sizeof card, "%-8s= %s", key, value.c_str());
    header->Add(card);
}

void SetFileData(CImage* image, const char* path, const SbigHeader& h)
{
    image->SetOrgFileName(path);
    image->SetOrgFileFormat(h.firstLine.c_str());
    image->SetOrgBitsPixel(16);
    image->SetOrgPlanes(1);
    image->SetSaveableFormat(1);
    image->SetSaveableFile(1);
    image->SetCameraMaker("SBIG");
    image->SetCameraModel(h.camera.c_str());
    CFitsHeader& cards = image->GetFitsHeader();
    if (h.Has("EXPOSURE")) {
        char value[32];
        std::snprintf(value, sizeof value, "%20.2f", h.Number("EXPOSURE", 0) / 100.0);
        AddCard(&cards, "EXPTIME", value);
    }
    std::string camera = h.camera.substr(0, 60);
    for (char& c : camera) {
        if (c == '\'') {
            c = ' ';
        }
    }
    AddCard(&cards, "INSTRUME", "'" + camera + "'");
    if (h.Has("TEMPERATURE")) {
        char value[32];
        std::snprintf(value, sizeof value, "%20.2f", h.Number("TEMPERATURE", 0));
        AddCard(&cards, "CCD-TEMP", value);
    }
    const double background = h.Number("BACKGROUND", 0);
    const double range = h.Number("RANGE", 0);
    if (h.Has("BACKGROUND") && h.Has("RANGE") && range > 0) {
        image->SetLevel(0, background, background + range);
        image->SetOwnLevel(1);
    }
}

unsigned Little16(const std::string& b, std::size_t at)
{
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8);
}

// Decodes the pixels after the header into the image.
int DecodePixels(const std::string& bytes, const SbigHeader& h, CImage* image, CFormatProgress* progress)
{
    const std::size_t width = static_cast<std::size_t>(h.width);
    std::size_t pos = kHeaderSize;
    for (int y = 0; y < h.height; ++y) {
        auto* row = static_cast<std::uint16_t*>(image->GetImageAdr(0, y, 0, 0));
        if (!h.compressed) {
            if (pos + width * 2 > bytes.size()) {
                return FIO_TRUNCATED;
            }
            for (std::size_t x = 0; x < width; ++x) {
                row[x] = static_cast<std::uint16_t>(Little16(bytes, pos + 2 * x));
            }
            pos += width * 2;
        } else {
            if (pos + 2 > bytes.size()) {
                return FIO_TRUNCATED;
            }
            const std::size_t length = Little16(bytes, pos);
            pos += 2;
            if (pos + length > bytes.size()) {
                return FIO_TRUNCATED;
            }
            const std::size_t end = pos + length;
            if (length == width * 2) {
                for (std::size_t x = 0; x < width; ++x) {
                    row[x] = static_cast<std::uint16_t>(Little16(bytes, pos + 2 * x));
                }
            } else {
                std::size_t at = pos;
                if (at + 2 > end) {
                    return FIO_BAD_FORMAT;
                }
                unsigned value = Little16(bytes, at);
                at += 2;
                row[0] = static_cast<std::uint16_t>(value);
                for (std::size_t x = 1; x < width; ++x) {
                    if (at >= end) {
                        return FIO_BAD_FORMAT;
                    }
                    const auto code = static_cast<unsigned char>(bytes[at++]);
                    if (code == 0x80) {
                        if (at + 2 > end) {
                            return FIO_BAD_FORMAT;
                        }
                        value = Little16(bytes, at);
                        at += 2;
                    } else {
                        value = (value + static_cast<unsigned>(static_cast<int>(static_cast<signed char>(code)))) & 0xFFFFu;
                    }
                    row[x] = static_cast<std::uint16_t>(value);
                }
                if (at != end) {
                    return FIO_BAD_FORMAT;
                }
            }
            pos = end;
        }
        if (!progress->Step()) {
            return FIO_CANCELED;
        }
    }
    return FIO_OK;
}

void PutLittle16(std::string* out, unsigned v)
{
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// One row in the compressed form, or raw when that is not shorter.
void EncodeRow(const std::uint16_t* row, std::size_t width, std::string* out)
{
    std::string packed;
    PutLittle16(&packed, row[0]);
    for (std::size_t x = 1; x < width; ++x) {
        const int diff = static_cast<int>(row[x]) - static_cast<int>(row[x - 1]);
        if (diff >= -127 && diff <= 127) {
            packed.push_back(static_cast<char>(static_cast<signed char>(diff)));
        } else {
            packed.push_back(static_cast<char>(0x80));
            PutLittle16(&packed, row[x]);
        }
    }
    if (packed.size() >= width * 2) {
        PutLittle16(out, static_cast<unsigned>(width * 2));
        for (std::size_t x = 0; x < width; ++x) {
            PutLittle16(out, row[x]);
        }
    } else {
        PutLittle16(out, static_cast<unsigned>(packed.size()));
        *out += packed;
    }
}

int ReadFileAndHeader(const char* path, std::string* bytes, SbigHeader* h)
{
    int code = ReadWholeFile(path, bytes);
    if (code != FIO_OK) {
        return code;
    }
    return ParseHeader(*bytes, h);
}

}  // namespace

int CSbig::Read(CImage* image, const char* path, HWND wnd, const char* text)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    std::string bytes;
    SbigHeader h;
    int code = ReadFileAndHeader(path, &bytes, &h);
    if (code != FIO_OK) {
        return code;
    }
    // The smallest data the header's size allows (a compressed row takes
    // at least its length word and one byte per pixel but the first): a
    // short file is refused before any memory is taken for it.
    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t least = h.compressed ? (w + 3) * static_cast<std::size_t>(h.height)
                                           : w * 2 * static_cast<std::size_t>(h.height);
    if (bytes.size() < kHeaderSize + least) {
        return FIO_TRUNCATED;
    }
    CImage result;
    if (!result.Create(16, h.width, h.height, 1, 1.0, 0.0, 0)) {
        return FIO_NO_MEMORY;
    }
    CFormatProgress progress(wnd, text, h.height);
    code = DecodePixels(bytes, h, &result, &progress);
    if (code != FIO_OK) {
        return code;
    }
    SetFileData(&result, path, h);
    image->Swap(&result);
    return FIO_OK;
}

int CSbig::ReadHeader(CImage* image, const char* path, HWND, const char*)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    std::string bytes;
    SbigHeader h;
    const int code = ReadFileAndHeader(path, &bytes, &h);
    if (code != FIO_OK) {
        return code;
    }
    CImage result;
    result.SetHeaderShape(16, h.width, h.height, 1, 0);
    SetFileData(&result, path, h);
    image->Swap(&result);
    return FIO_OK;
}

int CSbig::Write(const CImage* image, const char* path, unsigned short type, HWND wnd, const char* text)
{
    if (!image || image->IsEmpty() || image->GetBitsPixel() != 16 || image->IsSigned() || image->GetPlanes() != 1 ||
        image->GetWidth() > kMaxSide || image->GetHeight() > kMaxSide) {
        return FIO_BAD_IMAGE;
    }
    const bool compressed = (type & kCompressed) != 0;
    const std::size_t width = static_cast<std::size_t>(image->GetWidth());
    const std::string eol = "\n\r";
    std::string header = std::string(GetCameraName(type)) + (compressed ? " Compressed Image" : " Image") + eol;
    header += "File_version = 3" + eol;
    header += "Data_version = 1" + eol;
    double exposure = 0.0;
    if (image->GetFitsHeader().GetExposureTime(&exposure)) {
        header += "Exposure = " + std::to_string(static_cast<long>(std::lround(exposure * 100.0))) + eol;
    }
    header += "Width = " + std::to_string(image->GetWidth()) + eol;
    header += "Height = " + std::to_string(image->GetHeight()) + eol;
    const double lo = image->GetLevelMin(0);
    const double range = image->GetLevelMax(0) - lo;
    if (std::isfinite(lo) && std::isfinite(range) && range > 0 && lo >= 0 && lo <= 65535) {
        header += "Background = " + std::to_string(static_cast<long>(std::lround(lo))) + eol;
        header += "Range = " + std::to_string(static_cast<long>(std::lround(range))) + eol;
    }
    header += "End" + eol;
    header += '\x1a';
    if (header.size() > kHeaderSize) {
        return FIO_BAD_IMAGE;
    }
    header.resize(kHeaderSize, '\0');

    CAtomicFile target(path);
    if (!target.IsReady()) {
        return FIO_CREATE_ERROR;
    }
    if (!target.Write(header)) {
        return FIO_WRITE_ERROR;
    }
    CFormatProgress progress(wnd, text, image->GetHeight());
    std::string rowBytes;
    for (int y = 0; y < image->GetHeight(); ++y) {
        const auto* row = static_cast<const std::uint16_t*>(image->GetImageAdr(0, y, 0));
        rowBytes.clear();
        if (compressed) {
            EncodeRow(row, width, &rowBytes);
        } else {
            for (std::size_t x = 0; x < width; ++x) {
                PutLittle16(&rowBytes, row[x]);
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

unsigned short CSbig::GetSbigType(const CImage* image)
{
    if (!image) {
        return 0;
    }
    const std::string camera = CameraOfFormat(image->GetOrgFileFormat().str());
    if (camera.empty()) {
        return 0;
    }
    for (const Camera& c : kCameras) {
        if (Upper(camera) == c.name) {
            return c.type;
        }
    }
    return kOtherCamera;
}

const char* CSbig::GetCameraName(unsigned short type)
{
    const unsigned short camera = static_cast<unsigned short>(type & ~kCompressed);
    for (const Camera& c : kCameras) {
        if (camera == c.type) {
            return c.name;
        }
    }
    return "STV";
}

int CSbig::IsSbigType(unsigned short type, const char* ext)
{
    const std::string e = Upper(ext ? ext : "");
    if (e.empty()) {
        return 0;
    }
    if (e.find_first_not_of("0123456789") == std::string::npos || e == "R" || e == "G" || e == "B" || e == "ST" ||
        e.compare(0, 4, "SBIG") == 0) {
        return 1;
    }
    const unsigned short camera = static_cast<unsigned short>(type & ~kCompressed);
    for (const Camera& c : kCameras) {
        if (camera == c.type) {
            return (e == c.ext || (c.type == 4096 && e == "2K")) ? 1 : 0;
        }
    }
    return e == "STV" ? 1 : 0;
}

int CSbig::IsWritable(const CImage* image, unsigned short type)
{
    if (!image) {
        return 0;
    }
    const int bits = (type & 1) ? 8 : 16;
    return image->GetOrgBitsPixel() == bits ? 1 : 0;
}

int CSbig::GetSbigCompression(const char* formatName)
{
    const std::string name = Upper(formatName ? formatName : "");
    return (!CameraOfFormat(name).empty() && name.find("COMPRESSED") != std::string::npos) ? 1 : 0;
}
