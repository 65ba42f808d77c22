#include "ChartText.h"
#include "ElementFiles.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "AtomicFile.h"
#include "CLocale.h"
#include "FileioMsgBox.h"
#include "COmbElementFile.h"
#include "OutsideFile.h"
#include "OwnFolder.h"
#include "SolarSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using charttext::Trim;

struct FieldPlace {
    int start;
    int width;
};

constexpr FieldPlace kFields[20] = {
    {2, 6},    {9, 10},   {20, 30},  {51, 15},  {67, 10},  {78, 11},   {90, 10},
    {101, 10}, {112, 10}, {123, 6},  {130, 6},  {137, 5},  {143, 4},   {148, 4},
    {153, 3},  {157, 30}, {188, 15}, {204, 15}, {252, 60}, {313, 100},
};

std::string Column(const std::string& rec, size_t start, size_t width)
{
    std::string s(width, ' ');
    for (size_t i = 0; i < width && start + i < rec.size(); ++i) {
        s[i] = rec[start + i];
    }
    return s;
}

bool IsBlank(const std::string& s)
{
    return s.find_first_not_of(' ') == std::string::npos;
}

// The month of a date field (year 4, month 2, day ...); 1 for a blank field.
int DateMonth(const std::string& rec, int start)
{
    const std::string f = Column(rec, start, 15);
    return IsBlank(f) ? 1 : clocale_io::AtoI(f.substr(4, 2).c_str());
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    return outside_file::Read(path.c_str(), outside_file::kNoLimit, out);
}

bool ReplaceFile(const std::string& path, const std::string& data)
{
    // The element files lie in the program's own data folder: nothing is
    // written through a link planted at the folder's name.
    if (ElementFolderIsLink(path)) {
        return false;
    }
    // The edited file keeps its modification time: the element-data updater
    // takes a file's date for its release date, and an edit here is no new
    // release (a later one must still install).
    struct stat old {};
    const bool dated = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    CAtomicFile file(path.c_str());
    if (!file.IsReady() || !file.Write(data)) {
        return false;
    }
    if (dated) {
        const timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
        if (::utimensat(AT_FDCWD, file.TempPath().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
    }
    return file.Commit();
}

std::string FixedRecord(std::string rec)
{
    while (!rec.empty() && (rec.back() == '\n' || rec.back() == '\r')) {
        rec.pop_back();
    }
    rec.resize(kElementRecordText, ' ');
    return rec + "\r\n";
}

}  // namespace

bool ElementFolderIsLink(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash != std::string::npos && slash > 0 && own_folder::IsLink(path.substr(0, slash).c_str());
}

void ParseElementRecord(tagORBIT& out, const std::string& record)
{
    COmbElementFile::ParseRecord(record, out);
}

double FieldToDouble(const std::string& record, int start, int width, double defaultValue)
{
    const std::string f = Column(record, static_cast<size_t>(start), static_cast<size_t>(width));
    return IsBlank(f) ? defaultValue : clocale_io::AtoF(f.c_str());
}

std::string ElementRecordIdentifier(const std::string& record)
{
    return Trim(Column(record, 188, 15));
}

std::string ElementRecordName(const std::string& record)
{
    return Trim(Column(record, 20, 30));
}

std::string ElementRecordFault(const std::string& record)
{
    const char* what = nullptr;
    const int tMonth = clocale_io::AtoI(Column(record, 55, 2).c_str());
    if (tMonth < 1 || tMonth > 12) {
        what = "perihelion month outside 1-12";
    } else if (const int m = DateMonth(record, 204); m < 1 || m > 12) {
        what = "epoch month outside 1-12";
    } else if (const int m1 = DateMonth(record, 220); m1 < 1 || m1 > 12) {
        what = "validity month outside 1-12";
    } else if (const int m2 = DateMonth(record, 236); m2 < 1 || m2 > 12) {
        what = "validity month outside 1-12";
    } else if (!(FieldToDouble(record, 78, 11, 0.0) > 0.0)) {
        what = "perihelion distance not above 0";
    }
    if (!what) {
        return std::string();
    }
    std::string name = ElementRecordIdentifier(record);
    const std::string title = ElementRecordName(record);
    if (name.empty()) {
        name = Trim(Column(record, 9, 10));
    }
    if (!title.empty()) {
        name += name.empty() ? title : " " + title;
    }
    return (name.empty() ? std::string("(unnamed)") : name) + ": " + what;
}

int FilterKnownMinorPlanets(CElementFilterObserver* observer, const std::string& source,
                            const std::string& destination, double jd1, double jd2, double limitingMagnitude,
                            const FilterCentre& centre, double radius, int* cancelled,
                            std::vector<std::string>* rejected)
{
    int dummy = 0;
    int& cancel = cancelled ? *cancelled : dummy;
    cancel = 0;
    if (source.empty() || destination.empty()) {
        return 0;
    }
    // The file is checked on the descriptor it is read through (a FIFO or
    // device put in its place between a check and an open cannot hang
    // it), and read no further than it reached when it was opened.
    std::FILE* in = outside_file::OpenStream(source.c_str());
    if (!in) {
        return 0;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, &std::fclose);
    struct stat st {};
    if (::fstat(::fileno(in), &st) != 0) {
        return 0;
    }
    long long unread = static_cast<long long>(st.st_size);
    CAtomicFile out(destination.c_str());
    if (!out.IsReady()) {
        return 0;
    }

    // A source shorter than one record still counts as one, so the
    // percentage never divides by zero.
    const long long records = static_cast<long long>(st.st_size) / kElementRecordBytes;
    const long long total = records > 0 ? records : 1;
    int lastShown = -1;
    long long counter = 0;

    tagATIME times[2];
    tagSUN suns[2];
    const double jds[2] = {jd1, jd2};
    for (int k = 0; k < 2; ++k) {
        SetATimeJd(jds[k], 0.0, nullptr, &times[k]);
        CalcSun(&times[k], &suns[k]);
    }
    const tagAD fieldCentre{centre.ra, centre.dec};

    std::string buffer;
    // The object read so far: its first record ('C' or 'M') and the records
    // after it up to the next first record. Every record is judged by its
    // own elements, whatever its kind; an object one of whose records passes
    // is written whole, so that its continuation records ('+') stay behind
    // their own first record. Records that cannot give positions are named
    // and left out; an object without a usable first record cannot be
    // written (its continuation records would follow another object), so
    // it is named when one of its records passes.
    std::string object;
    std::string objectName;  // "identifier name" of the object's first record
    bool objectKept = false;
    bool headless = true;  // before the first object of the source
    const auto endObject = [&] {
        if (objectKept && !object.empty()) {
            if (!headless) {
                buffer += object;
            } else if (rejected) {
                rejected->push_back(objectName + ": continuation records without their object's first record");
            }
        }
        object.clear();
        objectName.clear();
        objectKept = false;
    };
    std::string line;
    bool readError = false;
    std::vector<char> block(64 * 1024);
    std::size_t at = 0;
    std::size_t held = 0;
    // The next line without its line feed, every byte kept (as getline
    // gives it); false at the end.
    const auto nextLine = [&] {
        line.clear();
        for (;;) {
            if (at == held) {
                const std::size_t want = static_cast<std::size_t>(std::min<long long>(unread, block.size()));
                const std::size_t got = want > 0 ? std::fread(block.data(), 1, want, in) : 0;
                if (got == 0) {
                    readError = readError || std::ferror(in) != 0;
                    unread = 0;
                    return !line.empty();
                }
                unread -= static_cast<long long>(got);
                at = 0;
                held = got;
            }
            const char* from = block.data() + at;
            const void* end = std::memchr(from, '\n', held - at);
            if (end) {
                const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(end) - from);
                line.append(from, n);
                at += n + 1;
                return true;
            }
            line.append(from, held - at);
            at = held;
        }
    };
    while (nextLine()) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const char kind = line.empty() ? ' ' : line[0];
        const bool first = kind == 'C' || kind == 'M';
        if (first) {
            endObject();
            headless = false;
        }
        // A blank record holds no elements: nothing to judge or to name.
        const bool blank = kind == 'N' || line.find_first_not_of(' ', 1) == std::string::npos;
        if (!blank) {
            if (objectName.empty()) {
                objectName = ElementRecordIdentifier(line) + " " + ElementRecordName(line);
            }
            const std::string fault = ElementRecordFault(line);
            if (!fault.empty()) {
                headless = headless || first;
                if (rejected) {
                    rejected->push_back(fault);
                }
            } else {
                if (!objectKept) {
                    tagORBIT orbit;
                    ParseElementRecord(orbit, line);
                    for (int k = 0; k < 2 && !objectKept; ++k) {
                        tagCOMETPOS pos{};
                        if (!CalcComet(&times[k], &orbit, &suns[k], &pos) || !(pos.mag <= limitingMagnitude)) {
                            continue;
                        }
                        tagXY point{};
                        double dist = 0.0;
                        Deg2Point(tagAD{pos.ra, pos.dec}, fieldCentre, &point, &dist);
                        objectKept = dist <= radius;
                    }
                }
                object += line;
                object += "\r\n";
            }
        }
        if (buffer.size() >= (1u << 20)) {
            if (!out.Write(buffer)) {
                return 0;
            }
            buffer.clear();
        }

        counter += 100;
        const int percent = static_cast<int>(std::min<long long>(counter / total, 100));
        if (percent != lastShown) {
            lastShown = percent;
            if (observer && observer->Progress(percent)) {
                cancel = 1;
                return 0;  // the temporary file goes with out
            }
        }
        if (observer) {
            observer->Pump();
        }
    }
    endObject();
    if (readError || !out.Write(buffer)) {
        return 0;
    }
    return out.Commit() ? 1 : 0;
}

int ShiftElementRecords(const std::string& path, long long offset, int count)
{
    if (count == 0) {
        return 1;
    }
    if (offset < 0 || offset % kElementRecordBytes != 0) {
        return 0;
    }
    std::string data;
    if (!ReadWholeFile(path, data) || offset > static_cast<long long>(data.size())) {
        return 0;
    }
    const size_t at = static_cast<size_t>(offset);
    std::string shifted = data.substr(0, at);
    size_t rest = at;
    if (count > 0) {
        const std::string blank = "N" + std::string(kElementRecordText - 1, ' ') + "\r\n";
        for (int i = 0; i < count; ++i) {
            shifted += blank;
        }
    } else {
        const size_t drop = static_cast<size_t>(-static_cast<long long>(count)) * kElementRecordBytes;
        if (at + drop > data.size()) {
            return 0;
        }
        rest = at + drop;
    }
    shifted.append(data, rest, std::string::npos);
    return ReplaceFile(path, shifted) ? 1 : 0;
}

std::vector<std::string> ReadObjectRecords(const std::string& path, long long offset)
{
    std::vector<std::string> records;
    std::string data;
    if (offset < 0 || !ReadWholeFile(path, data)) {
        return records;
    }
    for (size_t at = static_cast<size_t>(offset); at + kElementRecordBytes <= data.size();
         at += kElementRecordBytes) {
        if (!records.empty() && data[at] != '+') {
            break;
        }
        records.push_back(data.substr(at, kElementRecordBytes));
    }
    return records;
}

int WriteElementRecords(const std::string& path, long long offset, int oldCount,
                        const std::vector<std::string>& records)
{
    std::string data;
    if (!ReadWholeFile(path, data)) {
        return 0;
    }
    std::string block;
    for (const std::string& r : records) {
        block += FixedRecord(r);
    }
    if (offset < 0) {
        data += block;
    } else {
        const long long oldBytes = static_cast<long long>(std::max(oldCount, 0)) * kElementRecordBytes;
        if (offset % kElementRecordBytes != 0 || offset + oldBytes > static_cast<long long>(data.size())) {
            return 0;
        }
        data.replace(static_cast<size_t>(offset), static_cast<size_t>(oldBytes), block);
    }
    return ReplaceFile(path, data) ? 1 : 0;
}

std::string NewElementRecord(char kind, int year)
{
    std::string rec(kElementRecordText, ' ');
    rec[0] = kind;
    const std::string y = clocale_io::Format("%d", year);
    if (y.size() <= 4) {
        rec.replace(55 - y.size(), y.size(), y);
    }
    if (kind == 'M') {
        rec.replace(137, 5, " 0.23");
        rec.replace(67, 4, " 0.0");
        rec.replace(143, 4, "    ");
        rec.replace(148, 4, "    ");
        rec.replace(153, 3, "   ");
    } else {
        rec.replace(137, 5, "10.0 ");
        rec.replace(67, 4, " 1.0");
    }
    return rec + "\r\n";
}

void MarkEditedRecords(std::vector<std::string>& records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        records[i] = FixedRecord(records[i]);
        if (i == 0) {
            records[i][414] = '*';
        } else {
            records[i][0] = '+';
        }
    }
}

int CElementLookup::FindRecord(const std::string& id, double jd)
{
    m_record.clear();
    std::FILE* in = outside_file::OpenStream(m_path.c_str());
    if (!in) {
        return 0;
    }
    char* buffer = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    bool found = false;
    while (!found && (length = ::getline(&buffer, &capacity, in)) >= 0) {
        std::string line(buffer, static_cast<std::size_t>(length));
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Blanks are cut at both ends: the engine gives identifiers so.
        if (Trim(Column(line, 188, 15)) != id) {
            continue;
        }
        tagORBIT orbit;
        ParseElementRecord(orbit, line);
        if (orbit.validFrom <= jd && jd <= orbit.validTo) {
            m_record = line;
            found = true;
        }
    }
    std::free(buffer);
    std::fclose(in);
    return found ? 1 : 0;
}

int CElementLookup::GetField(int n, std::string& out) const
{
    if (m_record.empty() || n < 0 || n > 19) {
        return 0;
    }
    out = Column(m_record, static_cast<size_t>(kFields[n].start), static_cast<size_t>(kFields[n].width));
    return 1;
}
