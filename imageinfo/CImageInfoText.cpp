#include "CImageInfoText.h"

#include "CFltPtrCtrl.h"
#include "COmbImage.h"
#include "D02Resource.h"
#include "MainMessages.h"
#include "Messages.h"
#include "OutsideFile.h"
#include "StringTable.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

template <typename... Args>
CString Format(UINT id, Args... args)
{
    const char* format = Text(id);
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) {
        return CString();
    }
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(n));
    return CString(std::move(out));
}

// 0 Sunday .. 6 Saturday of a Gregorian date.
int Weekday(int year, int month, int day)
{
    using namespace std::chrono;
    const sys_days days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)}};
    return static_cast<int>(weekday{days}.c_encoding());
}

// A time in one of the date formats: the date and time fields by strftime,
// then the weekday's name in the "%s" that "%%s" left.
CString FormatTime(UINT id, const std::tm& time)
{
    std::tm t = time;
    const int weekday = Weekday(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    t.tm_wday = weekday;
    char buffer[256];
    if (std::strftime(buffer, sizeof buffer, Text(id), &t) == 0) {
        return CString();
    }
    std::string line = buffer;
    const std::size_t at = line.find("%s");
    if (at != std::string::npos) {
        line.replace(at, 2, Text(IDS_INFO_SUNDAY + static_cast<UINT>(weekday)));
    }
    return CString(std::move(line));
}

std::tm ToTm(const FITSDATETIME& d)
{
    std::tm t{};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = static_cast<int>(d.second);
    return t;
}

CString FormatUt(UINT id, const FITSDATETIME& d)
{
    const double dayFraction = d.day + (d.hour + d.minute / 60.0 + d.second / 3600.0) / 24.0;
    return Format(id, d.year, d.month, d.day, d.hour, d.minute, static_cast<int>(d.second), d.year, d.month,
                  dayFraction);
}

// The label of a line format: the text before its first "%" ("露出開始 ").
CString LabelOf(UINT id)
{
    const std::string format = Text(id);
    return CString(format.substr(0, format.find('%')));
}

std::size_t LeadingBlanks(const CString& text)
{
    const std::string& s = text.str();
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? s.size() : first;
}

std::tm LocalTime(const struct timespec& ts)
{
    std::tm t{};
    const time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &t);
    return t;
}

}  // namespace

CString CImageInfoText::GetFileName(const char* path)
{
    const std::string p = path ? path : "";
    const std::size_t slash = p.find_last_of("/\\");
    return CString(slash == std::string::npos ? p : p.substr(slash + 1));
}

CString CImageInfoText::GetPathName(const char* path)
{
    const std::string p = path ? path : "";
    const std::size_t slash = p.find_last_of("/\\");
    if (slash == std::string::npos) {
        return CString();
    }
    return CString(slash == 0 ? p.substr(0, 1) : p.substr(0, slash));
}

int CImageInfoText::GetFileInfo(const char* path, ImageFileInfo* info)
{
    if (!path || !*path || !info) {
        return 0;
    }
    const int fd = outside_file::Open(path);
    if (fd < 0) {
        return 0;
    }
    struct stat st {};
    const int ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    struct statx sx {};
    const bool birth = ok && ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME);
    ::close(fd);
    if (!ok) {
        return 0;
    }
    // Without a birth time the last write stands in, never the change time.
    struct timespec created = st.st_mtim;
    if (birth) {
        created.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
        created.tv_nsec = sx.stx_btime.tv_nsec;
    }
    info->created = LocalTime(created);
    info->written = LocalTime(st.st_mtim);
    info->accessed = LocalTime(st.st_atim);
    info->size = static_cast<unsigned long long>(st.st_size);
    info->readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return 1;
}

CString CImageInfoText::GetBitCountString(int bits, int planes)
{
    if (bits == 0) {
        return CString();
    }
    CString text = Format(bits > 0 ? IDS_INFO_BITS_INTEGER : IDS_INFO_BITS_REAL, std::abs(bits));
    if (planes != 0) {
        text += Format(IDS_INFO_PLANES, planes);
    }
    return text;
}

CString CImageInfoText::InsertComma(const char* digits)
{
    const std::string d = digits ? digits : "";
    std::string out;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i > 0 && (d.size() - i) % 3 == 0) {
            out += ',';
        }
        out += d[i];
    }
    return CString(std::move(out));
}

CString CImageInfoText::GetFileSizeInfo(unsigned long long size)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%llu", size);
    const CString bytes = InsertComma(digits);
    if (size < 1024) {
        return Format(IDS_INFO_SIZE_BYTES, bytes.GetString());
    }
    const bool kilo = size < 1048576;
    const double value = static_cast<double>(size) / (kilo ? 1024.0 : 1048576.0);
    char number[64];
    std::snprintf(number, sizeof number, value >= 100.0 ? "%.0f" : value >= 10.0 ? "%.1f" : "%.2f", value);
    return Format(kilo ? IDS_INFO_SIZE_KB : IDS_INFO_SIZE_MB, number, bytes.GetString());
}

void CImageInfoText::GetMinMaxAvg(const COmbImage& image, int plane, int planes, HWND progress, double* minimum,
                                  double* maximum, double* mean)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    *minimum = *maximum = *mean = nan;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (image.IsEmpty() || width < 1 || height < 1 || plane < 0 || plane >= image.GetPlanes() || planes < 1) {
        return;
    }
    double sum = 0.0;
    long long count = 0;
    int lastPercent = -1;
    for (int y = 0; y < height; ++y) {
        if (progress) {
            const int percent = (100 * (y + 1) / height) / planes + 100 * plane / planes;
            if (percent != lastPercent) {
                ::SendMessage(progress, UM_MAIN_PROGRESS, 1, percent);
                lastPercent = percent;
            }
        }
        // The stored floats of the image's own depth; another depth is read
        // value by value.
        const float* row = image.GetBitsPixel() == -32 ? image.GetPixelAdr(0, y, plane) : nullptr;
        for (int x = 0; x < width; ++x) {
            const double v = row ? row[x] : image.GetRawPixel(x, y, plane);
            if (std::isnan(v)) {
                continue;
            }
            if (count == 0) {
                *minimum = *maximum = v;
            } else if (v < *minimum) {
                *minimum = v;
            } else if (v > *maximum) {
                *maximum = v;
            }
            sum += v;
            ++count;
        }
    }
    if (count > 0) {
        *mean = sum / static_cast<double>(count);
    }
}

std::vector<CString> CImageInfoText::BuildLines(const COmbImage& image, const ImageFileInfo* file,
                                                bool withStatistics, HWND progress)
{
    std::vector<CString> lines;

    // The file.
    lines.emplace_back(Text(IDS_INFO_FILE_HEADING));
    const CString& path = image.GetOrgFileName();
    if (!path.IsEmpty()) {
        lines.push_back(Format(IDS_INFO_FILE_NAME, GetFileName(path).GetString()));
        const CString place = GetPathName(path);
        if (!place.IsEmpty()) {
            lines.push_back(Format(IDS_INFO_FILE_PLACE, place.GetString()));
        }
    }
    CString formatLine = Text(IDS_INFO_FILE_FORMAT);
    if (!path.IsEmpty()) {
        formatLine += image.GetOrgFileFormat();
    }
    const CString bitString = GetBitCountString(image.GetOrgBitsPixel(), image.GetOrgPlanes());
    if (!bitString.IsEmpty()) {
        formatLine += " ";
        formatLine += bitString;
    }
    lines.push_back(formatLine);
    if (!path.IsEmpty() && file) {
        lines.push_back(FormatTime(IDS_INFO_CREATED, file->created));
        lines.push_back(FormatTime(IDS_INFO_WRITTEN, file->written));
        lines.push_back(FormatTime(IDS_INFO_ACCESSED, file->accessed));
        lines.push_back(GetFileSizeInfo(file->size));
        if (file->readOnly) {
            lines.emplace_back(Text(IDS_INFO_READ_ONLY));
        }
    }
    lines.emplace_back("");

    // The capture, under a heading shown only with its first line.
    bool headed = false;
    auto addCapture = [&](CString line) {
        if (!headed) {
            lines.emplace_back(Text(IDS_INFO_CAPTURE_HEADING));
            headed = true;
        }
        lines.push_back(std::move(line));
    };
    if (!image.GetCameraMaker().IsEmpty() && !image.GetCameraModel().IsEmpty()) {
        addCapture(Format(IDS_INFO_CAMERA, image.GetCameraMaker().GetString(), image.GetCameraModel().GetString()));
    }
    const bool shutterShown = !image.GetShutterSpeed().IsEmpty() && !image.GetFNumber().IsEmpty();
    if (shutterShown) {
        addCapture(Format(IDS_INFO_SHUTTER, image.GetShutterSpeed().GetString(), image.GetFNumber().GetString()));
    }
    const CFitsHeader& header = image.GetFitsHeader();
    FITSDATETIME localStart;
    FITSDATETIME utStart;
    const bool hasLocalStart = header.GetDateTimeByLst(&localStart) != 0;
    const bool hasUtStart = header.GetDateTime(&utStart) != 0;
    if (hasLocalStart || hasUtStart) {
        if (hasLocalStart) {
            addCapture(FormatTime(IDS_INFO_START_LOCAL, ToTm(localStart)));
        }
        if (hasUtStart) {
            CString ut = FormatUt(IDS_INFO_START_UT, utStart);
            if (!hasLocalStart) {
                // Alone, the line says what it is: the label of the local
                // line takes the place of the blanks that indent it.
                ut = LabelOf(IDS_INFO_START_LOCAL) + CString(ut.GetString() + LeadingBlanks(ut));
            }
            addCapture(ut);
        }
        FITSDATETIME middle;
        if (header.GetMidDateTimeByLst(&middle)) {
            addCapture(FormatTime(IDS_INFO_MIDDLE_LOCAL, ToTm(middle)));
            if (header.GetMidDateTime(&middle)) {
                addCapture(FormatUt(IDS_INFO_MIDDLE_UT, middle));
            }
        }
        double exposure = 0.0;
        if (!shutterShown && header.GetExposureTime(&exposure)) {
            int coadd = 0;
            double single = 0.0;
            if (header.GetHeaderInt("COADD", &coadd) && coadd > 1 && header.GetHeaderDouble("EXP1TIME", &single)) {
                addCapture(Format(IDS_INFO_EXPOSURE_COADD, exposure, single, coadd));
            } else {
                addCapture(Format(IDS_INFO_EXPOSURE, exposure));
            }
        }
    }
    if (headed) {
        lines.emplace_back("");
    }

    // The image.
    lines.emplace_back(Text(IDS_INFO_IMAGE_HEADING));
    lines.push_back(Format(IDS_INFO_IMAGE_SIZE, image.GetWidth(), image.GetHeight()));
    const bool color = image.GetDimension() >= 3;
    lines.emplace_back(Text(color ? IDS_INFO_MODE_COLOR : IDS_INFO_MODE_MONO));
    const double step = image.GetLevelRange(0) * 0.00390625;
    CFltPtrCtrl a;
    CFltPtrCtrl b;
    CFltPtrCtrl c;
    const UINT levelIds[] = {IDS_INFO_LEVEL_R, IDS_INFO_LEVEL_G, IDS_INFO_LEVEL_B};
    const UINT pixelIds[] = {IDS_INFO_PIXEL_R, IDS_INFO_PIXEL_G, IDS_INFO_PIXEL_B};
    const int planes = color ? 3 : 1;
    for (int p = 0; p < planes; ++p) {
        lines.push_back(Format(color ? levelIds[p] : IDS_INFO_LEVEL, a.Str(image.GetLevelMin(p), step).GetString(),
                               b.Str(image.GetLevelMax(p), step).GetString()));
    }
    if (withStatistics && !image.IsEmpty() && image.GetPlanes() >= planes) {
        if (progress) {
            ::SendMessage(progress, UM_MAIN_PROGRESS, 0, reinterpret_cast<LPARAM>(Text(IDS_INFO_PROGRESS)));
        }
        for (int p = 0; p < planes; ++p) {
            double minimum = 0.0;
            double maximum = 0.0;
            double mean = 0.0;
            GetMinMaxAvg(image, p, planes, progress, &minimum, &maximum, &mean);
            lines.push_back(Format(color ? pixelIds[p] : IDS_INFO_PIXEL, a.Str(minimum, step).GetString(),
                                   b.Str(maximum, step).GetString(), c.Str(mean, step).GetString()));
        }
        if (progress) {
            ::SendMessage(progress, UM_MAIN_PROGRESS, 2, 0);
        }
    }

    // Reference points.
    if (image.IsValidStdPt(0)) {
        lines.push_back(Format(IDS_INFO_REFERENCE_CENTRE, image.GetStdPt(0).fx, image.GetStdPt(0).fy));
    }
    if (image.IsValidStdPt(1)) {
        lines.push_back(Format(IDS_INFO_REFERENCE, image.GetStdPt(1).fx, image.GetStdPt(1).fy));
    }
    return lines;
}
