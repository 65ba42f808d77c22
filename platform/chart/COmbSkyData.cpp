#include "COmbSkyData.h"

#include "OmbFile.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace {

constexpr long long kMaxTextFile = 64LL * 1024 * 1024;

std::string Join(const std::string& folder, const char* name)
{
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Trim(std::string_view s)
{
    size_t a = 0;
    size_t b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) {
        ++a;
    }
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) {
        --b;
    }
    return std::string(s.substr(a, b - a));
}

// A number of a fixed field; NaN when the field holds none.
double Field(std::string_view line, size_t from, size_t width)
{
    if (from >= line.size()) {
        return std::nan("");
    }
    const std::string text = Trim(line.substr(from, std::min(width, line.size() - from)));
    if (text.empty()) {
        return std::nan("");
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return (end && *end == '\0' && std::isfinite(v)) ? v : std::nan("");
}

// Reads lines of a text, line endings CR LF or LF.
template <typename F>
void ForEachLine(const std::string& text, F f)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        f(line);
        at = end + 1;
    }
}

std::uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

// A JSON value that may be a number, a numeric text or null.
double JsonNumber(const nlohmann::json& v)
{
    if (v.is_number()) {
        return v.get<double>();
    }
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        if (end != s.c_str() && std::isfinite(d)) {
            return d;
        }
    }
    return std::nan("");
}

void CopyText(char* dst, size_t size, const std::string& text)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(text.size(), size - 1));
}

// Identifier and name of a Small-Body DataBase "full_name":
//   "     1 Ceres (A801 AA)"   -> "1", "Ceres"
//   "       (2022 OU15)"       -> "2022 OU15", ""
//   "    1P/Halley"            -> "1P", "Halley"
//   "     P/2021 U1 (Wierzchos)" -> "P/2021 U1", "Wierzchos"
void SplitFullName(const std::string& full, char kind, std::string& id, std::string& name)
{
    const std::string s = Trim(full);
    id.clear();
    name.clear();
    if (kind == 'M') {
        if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
            const size_t sp = s.find(' ');
            id = s.substr(0, sp);
            if (sp != std::string::npos) {
                const size_t paren = s.find('(', sp);
                name = Trim(s.substr(sp, paren == std::string::npos ? std::string::npos : paren - sp));
            }
        } else {
            const size_t open = s.find('(');
            const size_t close = s.find(')', open == std::string::npos ? 0 : open);
            id = (open != std::string::npos && close != std::string::npos) ? Trim(s.substr(open + 1, close - open - 1))
                                                                            : s;
        }
        return;
    }
    const size_t open = s.find('(');
    if (open != std::string::npos) {
        id = Trim(s.substr(0, open));
        const size_t close = s.find(')', open);
        name = Trim(s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        return;
    }
    const size_t slash = s.find('/');
    if (slash != std::string::npos && slash > 0 && std::isdigit(static_cast<unsigned char>(s[0]))) {
        id = s.substr(0, slash);
        name = Trim(s.substr(slash + 1));
        return;
    }
    id = s;
}

}  // namespace

std::string COmbSkyData::DefaultFolder()
{
    const char* env = std::getenv("QUORVANE_SKY_DATA");
    return (env && *env) ? std::string(env) : std::string("/usr/share/kstars");
}

std::shared_ptr<const COmbSkyData> COmbSkyData::Get(const std::string& folder,
                                                    const std::function<void(int percent)>& progress)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const COmbSkyData>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto& entry = cache[folder];
    if (!entry) {
        auto data = std::make_shared<COmbSkyData>();
        data->Load(folder, progress);
        entry = std::move(data);
    }
    return entry;
}

void COmbSkyData::Load(const std::string& folder, const std::function<void(int percent)>& progress)
{
    folder_ = folder;
    missing_.clear();
    // The parts' shares of the time a read takes.
    const struct {
        void (COmbSkyData::*load)();
        int done;
    } parts[] = {{&COmbSkyData::LoadStars, 55},
                 {&COmbSkyData::LoadConstellations, 70},
                 {&COmbSkyData::LoadMilkyWay, 72},
                 {&COmbSkyData::LoadSmallBodies, 85},
                 {&COmbSkyData::LoadDeepSky, 100}};
    if (progress) {
        progress(0);
    }
    for (const auto& part : parts) {
        (this->*part.load)();
        if (progress) {
            progress(part.done);
        }
    }
}

// ---------------------------------------------------------------------------
// Stars

std::vector<OmbStar> COmbSkyData::ParseStars(const std::string& text)
{
    // Columns: RA "HHMMSS.ss" 0-8, Dec "+DDMMSS.s" 10-18, proper motions in
    // mas/year 20-28 (RA, times cos dec) and 29-37, parallax 38-44,
    // magnitude 45-50, B-V 51-55, then the spectral type and names.
    std::vector<OmbStar> stars;
    ForEachLine(text, [&](std::string_view line) {
        if (line.empty() || line[0] == '#' || line.size() < 56) {
            return;
        }
        const double h = Field(line, 0, 2);
        const double m = Field(line, 2, 2);
        const double s = Field(line, 4, 5);
        const char sign = line[10];
        const double dd = Field(line, 11, 2);
        const double dm = Field(line, 13, 2);
        const double ds = Field(line, 15, 4);
        const double mag = Field(line, 45, 6);
        if (!std::isfinite(h + m + s + dd + dm + ds + mag) || (sign != '+' && sign != '-') || h >= 24.0 ||
            dd > 90.0) {
            return;
        }
        OmbStar star;
        star.ra = (h + m / 60.0 + s / 3600.0) * 15.0;
        star.dec = (dd + dm / 60.0 + ds / 3600.0) * (sign == '-' ? -1.0 : 1.0);
        if (std::fabs(star.dec) > 90.0) {
            return;
        }
        star.mag = mag;
        const double bv = Field(line, 51, 5);
        star.bv = std::isfinite(bv) ? bv : 99.0;
        const double pmRa = Field(line, 20, 9);
        const double pmDec = Field(line, 29, 9);
        star.pmRa = std::isfinite(pmRa) ? pmRa : 0.0;
        star.pmDec = std::isfinite(pmDec) ? pmDec : 0.0;
        stars.push_back(star);
    });
    return stars;
}

void COmbSkyData::LoadStars()
{
    std::string text;
    if (!OmbReadRegularFile(Join(folder_, "stars.dat"), kMaxTextFile, text)) {
        missing_.push_back("stars");
        return;
    }
    const std::vector<OmbStar> stars = ParseStars(text);
    if (stars.empty()) {
        missing_.push_back("stars");
        return;
    }
    stars_.Build(stars);
}

bool COmbSkyData::ParseHdStars(const std::string& b, std::vector<std::pair<int, CSkyFrame::Vec>>& out)
{
    // A text header of 124 bytes, "SK", a version byte, the field count
    // (16 bits), the fields (name 10 bytes, size, type, scale 32 bits), the
    // index (count, then trixel, file offset and record count of each), the
    // records.
    constexpr size_t kFields = 0x81;
    if (b.size() < kFields || b.compare(0x7c, 2, "SK") != 0) {
        return false;
    }
    const int nFields = static_cast<unsigned char>(b[0x7f]) | (static_cast<unsigned char>(b[0x80]) << 8);
    if (nFields < 1 || nFields > 64 || b.size() < kFields + 16 * static_cast<size_t>(nFields) + 4) {
        return false;
    }
    int raAt = -1;
    int decAt = -1;
    int hdAt = -1;
    double raScale = 1.0;
    double decScale = 1.0;
    size_t recordSize = 0;
    for (int f = 0; f < nFields; ++f) {
        const size_t at = kFields + 16 * static_cast<size_t>(f);
        const std::string name(b.c_str() + at, strnlen(b.c_str() + at, 10));
        const int size = static_cast<unsigned char>(b[at + 10]);
        const auto scale = static_cast<std::int32_t>(Le32(b, at + 12));
        if (name == "RA" && size == 4) {
            raAt = static_cast<int>(recordSize);
            raScale = scale > 0 ? scale : 1.0;
        } else if (name == "Dec" && size == 4) {
            decAt = static_cast<int>(recordSize);
            decScale = scale > 0 ? scale : 1.0;
        } else if (name == "HD" && size == 4) {
            hdAt = static_cast<int>(recordSize);
        }
        recordSize += static_cast<size_t>(size);
    }
    if (raAt < 0 || decAt < 0 || hdAt < 0 || recordSize == 0) {
        return false;
    }
    size_t at = kFields + 16 * static_cast<size_t>(nFields);
    const std::uint32_t entries = Le32(b, at);
    at += 4;
    if (entries > 1000000 || b.size() < at + 12ull * entries) {
        return false;
    }
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::uint64_t offset = Le32(b, at + 12 * e + 4);
        const std::uint64_t count = Le32(b, at + 12 * e + 8);
        if (offset + count * recordSize > b.size()) {
            return false;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const size_t r = static_cast<size_t>(offset + i * recordSize);
            const int hd = static_cast<std::int32_t>(Le32(b, r + static_cast<size_t>(hdAt)));
            if (hd <= 0) {
                continue;
            }
            const double ra = static_cast<std::int32_t>(Le32(b, r + static_cast<size_t>(raAt))) / raScale * 15.0;
            const double dec = static_cast<std::int32_t>(Le32(b, r + static_cast<size_t>(decAt))) / decScale;
            out.emplace_back(hd, CSkyFrame::ToVector(ra, dec));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Constellations

void COmbSkyData::LoadConstellations()
{
    std::unordered_map<int, CSkyFrame::Vec> hd;
    for (const char* name : {"namedstars.dat", "unnamedstars.dat"}) {
        std::string bytes;
        std::vector<std::pair<int, CSkyFrame::Vec>> list;
        if (OmbReadRegularFile(Join(folder_, name), kMaxTextFile, bytes) && ParseHdStars(bytes, list)) {
            for (const auto& [number, v] : list) {
                hd.emplace(number, v);
            }
        }
    }

    // Lines: "C culture" starts a culture (only "Western" is read), "# Name"
    // names the constellation of the lines after it, "M hd" starts a line at
    // a star and "D hd" draws on to the next.
    std::string text;
    bool anyLine = false;
    if (!hd.empty() && OmbReadRegularFile(Join(folder_, "clines.dat"), kMaxTextFile, text)) {
        bool western = false;
        int current = 0;
        Polyline* open = nullptr;
        ForEachLine(text, [&](std::string_view line) {
            if (line.size() >= 2 && line[0] == 'C' && line[1] == ' ') {
                western = Trim(line.substr(2)) == "Western";
                open = nullptr;
                return;
            }
            if (!western || line.empty()) {
                return;
            }
            if (line[0] == '#') {
                const int n = OmbConstellationNumber(Trim(line.substr(1)));
                if (n > 0) {
                    current = n;
                }
                open = nullptr;
                return;
            }
            if ((line[0] != 'M' && line[0] != 'D') || current == 0) {
                return;
            }
            const double number = Field(line, 1, line.size() - 1);
            const auto it = std::isfinite(number) ? hd.find(static_cast<int>(number)) : hd.end();
            if (it == hd.end()) {
                open = nullptr;  // a star we do not know breaks the line
                return;
            }
            auto& list = lines_[static_cast<size_t>(current - 1)];
            if (line[0] == 'M' || !open) {
                list.emplace_back();
                open = &list.back();
            }
            open->push_back(it->second);
            anyLine = true;
        });
    }
    for (auto& list : lines_) {
        list.erase(std::remove_if(list.begin(), list.end(), [](const Polyline& p) { return p.size() < 2; }),
                   list.end());
    }
    if (!anyLine) {
        missing_.push_back("constellation lines");
    }

    // Boundaries: ":Name" starts the outline of a constellation (Serpens has
    // two), then "ra dec flag" per corner, right ascension in hours.
    bool anyBoundary = false;
    if (OmbReadRegularFile(Join(folder_, "cbounds.dat"), kMaxTextFile, text)) {
        Polyline* open = nullptr;
        ForEachLine(text, [&](std::string_view line) {
            const std::string t = Trim(line);
            if (t.empty()) {
                return;
            }
            if (t[0] == ':') {
                const int n = OmbConstellationNumber(t.substr(1));
                open = nullptr;
                if (n > 0) {
                    boundaries_[static_cast<size_t>(n - 1)].emplace_back();
                    open = &boundaries_[static_cast<size_t>(n - 1)].back();
                }
                return;
            }
            if (!open) {
                return;
            }
            std::istringstream in(t);
            in.imbue(std::locale::classic());
            double ra = 0.0;
            double dec = 0.0;
            if (in >> ra >> dec && std::isfinite(ra) && std::isfinite(dec) && std::fabs(dec) <= 90.0) {
                open->push_back(CSkyFrame::ToVector(ra * 15.0, dec));
                anyBoundary = true;
            }
        });
    }
    for (auto& list : boundaries_) {
        for (Polyline& p : list) {
            if (p.size() > 2 && p.front() != p.back()) {
                p.push_back(p.front());  // an outline is closed
            }
        }
    }
    if (!anyBoundary) {
        missing_.push_back("constellation boundaries");
    }

    // Names: "HHMMSS+DDMMSSAbb NAME" within the culture "Western".
    bool anyName = false;
    if (OmbReadRegularFile(Join(folder_, "cnames.dat"), kMaxTextFile, text)) {
        bool western = false;
        ForEachLine(text, [&](std::string_view line) {
            if (line.size() >= 2 && line[0] == 'C' && line[1] == ' ') {
                western = Trim(line.substr(2)) == "Western";
                return;
            }
            if (!western || line.size() < 16) {
                return;
            }
            const double h = Field(line, 0, 2);
            const double m = Field(line, 2, 2);
            const double s = Field(line, 4, 2);
            const double d = Field(line, 7, 2);
            const double dm = Field(line, 9, 2);
            const double ds = Field(line, 11, 2);
            const int n = OmbConstellationNumber(Trim(line.substr(13, 3)));
            if (n == 0 || !std::isfinite(h + m + s + d + dm + ds) || (line[6] != '+' && line[6] != '-')) {
                return;
            }
            if (hasLabel_[static_cast<size_t>(n - 1)]) {
                return;  // Serpens: the first part's place
            }
            const double dec = (d + dm / 60.0 + ds / 3600.0) * (line[6] == '-' ? -1.0 : 1.0);
            labels_[static_cast<size_t>(n - 1)] = CSkyFrame::ToVector((h + m / 60.0 + s / 3600.0) * 15.0, dec);
            hasLabel_[static_cast<size_t>(n - 1)] = true;
            anyName = true;
        });
    }
    if (!anyName) {
        missing_.push_back("constellation names");
    }
}

// ---------------------------------------------------------------------------
// The Milky Way: "M" and "S" start an outline, "D" draws on to the point;
// right ascension in hours, declination in degrees.

void COmbSkyData::LoadMilkyWay()
{
    std::string text;
    if (OmbReadRegularFile(Join(folder_, "milkyway.dat"), kMaxTextFile, text)) {
        ForEachLine(text, [&](std::string_view line) {
            const std::string t = Trim(line);
            if (t.size() < 3 || (t[0] != 'M' && t[0] != 'S' && t[0] != 'D')) {
                return;
            }
            std::istringstream in(t.substr(1));
            in.imbue(std::locale::classic());
            double ra = 0.0;
            double dec = 0.0;
            if (!(in >> ra >> dec) || !std::isfinite(ra) || !std::isfinite(dec) || std::fabs(dec) > 90.0) {
                return;
            }
            if (t[0] != 'D' || milkyWay_.empty()) {
                milkyWay_.emplace_back();
            }
            milkyWay_.back().push_back(CSkyFrame::ToVector(ra * 15.0, dec));
        });
    }
    milkyWay_.erase(std::remove_if(milkyWay_.begin(), milkyWay_.end(), [](const Polyline& p) { return p.size() < 2; }),
                    milkyWay_.end());
    if (milkyWay_.empty()) {
        missing_.push_back("Milky Way");
    }
}

// ---------------------------------------------------------------------------
// Comets and minor planets

bool COmbSkyData::ParseSmallBodies(const std::string& text, char kind, std::vector<tagORBIT>& out)
{
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("fields") || !doc.contains("data") ||
        !doc["fields"].is_array() || !doc["data"].is_array()) {
        return false;
    }
    std::unordered_map<std::string, size_t> column;
    for (size_t i = 0; i < doc["fields"].size(); ++i) {
        if (doc["fields"][i].is_string()) {
            column[doc["fields"][i].get<std::string>()] = i;
        }
    }
    auto col = [&](std::initializer_list<const char*> names) -> long {
        for (const char* n : names) {
            const auto it = column.find(n);
            if (it != column.end()) {
                return static_cast<long>(it->second);
            }
        }
        return -1;
    };
    const long cName = col({"full_name"});
    const long cEpoch = col({"epoch.mjd", "epoch_mjd"});
    const long cE = col({"e"});
    const long cQ = col({"q"});
    const long cA = col({"a"});
    const long cI = col({"i"});
    const long cW = col({"w"});
    const long cOm = col({"om"});
    const long cTp = col({"tp"});
    const long cMa = col({"ma"});
    const long cH = kind == 'C' ? col({"M1"}) : col({"H"});
    const long cG = col({"G"});
    if (cName < 0 || cE < 0 || cI < 0 || cW < 0 || cOm < 0 || (cQ < 0 && cA < 0)) {
        return false;
    }
    for (const nlohmann::json& row : doc["data"]) {
        if (!row.is_array()) {
            continue;
        }
        auto value = [&](long c) { return (c >= 0 && static_cast<size_t>(c) < row.size()) ? JsonNumber(row[c]) : std::nan(""); };
        tagORBIT o{};
        o.type = kind;
        std::memset(o.code, ' ', sizeof o.code - 1);
        o.code[sizeof o.code - 1] = '\0';
        std::string id;
        std::string name;
        if (row.size() > static_cast<size_t>(cName) && row[cName].is_string()) {
            SplitFullName(row[cName].get<std::string>(), kind, id, name);
        }
        CopyText(o.designation, sizeof o.designation, id);
        CopyText(o.identifier, sizeof o.identifier, id);
        CopyText(o.name, sizeof o.name, name);
        o.e = value(cE);
        o.q = value(cQ);
        const double a = value(cA);
        if (!std::isfinite(o.q) && std::isfinite(a)) {
            o.q = a * (1.0 - o.e);
        }
        o.incl = value(cI);
        o.peri = value(cW);
        o.node = value(cOm);
        o.equinox = 2000.0;
        const double mjd = value(cEpoch);
        o.epoch = std::isfinite(mjd) ? mjd + 2400000.5 : std::nan("");
        o.T = value(cTp);
        if (!std::isfinite(o.T)) {
            // From the mean anomaly at the epoch.
            const double ma = value(cMa);
            const double axis = std::isfinite(a) ? a : (o.e < 1.0 ? o.q / (1.0 - o.e) : std::nan(""));
            if (std::isfinite(ma) && std::isfinite(axis) && axis > 0.0 && std::isfinite(o.epoch)) {
                const double n = 0.9856076686014251 / (axis * std::sqrt(axis));  // degrees per day
                o.T = o.epoch - ma / n;
            }
        }
        if (!std::isfinite(o.epoch)) {
            o.epoch = o.T;
        }
        const double h = value(cH);
        const double g = value(cG);
        o.H = std::isfinite(h) ? h : -1.0;
        o.G = kind == 'C' ? 10.0 : (std::isfinite(g) ? g : 0.15);
        o.A = 0.01;
        o.B = 0.01;
        o.C = 1.0;
        o.validFrom = -1e30;
        o.validTo = 1e30;
        if (!std::isfinite(o.T + o.e + o.q + o.peri + o.node + o.incl) || !(o.q > 0.0) || o.e < 0.0) {
            continue;
        }
        out.push_back(o);
    }
    return true;
}

void COmbSkyData::LoadSmallBodies()
{
    std::string text;
    if (!OmbReadRegularFile(Join(folder_, "comets.dat"), kMaxTextFile, text) ||
        !ParseSmallBodies(text, 'C', comets_) || comets_.empty()) {
        missing_.push_back("comets");
    }
    if (!OmbReadRegularFile(Join(folder_, "asteroids.dat"), kMaxTextFile, text) ||
        !ParseSmallBodies(text, 'M', minorPlanets_) || minorPlanets_.empty()) {
        missing_.push_back("minor planets");
    }
}

// ---------------------------------------------------------------------------
// Deep-sky objects: the OpenNGC catalogue, a SQLite database with a table
// "cat" (type, ra and dec in degrees, magnitude, name, catalog_identifier,
// axes in arcminutes, position angle). Opened read-only.

void COmbSkyData::LoadDeepSky()
{
    const std::string path = Join(folder_, "OpenNGC.kscat");
    sqlite3* db = nullptr;
    if (!OmbIsRegularFile(path) ||
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        missing_.push_back("deep-sky objects");
        return;
    }
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "SELECT type, ra, dec, magnitude, name, catalog_identifier, major_axis, minor_axis, position_angle "
        "FROM cat";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            DeepSkyObject o;
            const int type = sqlite3_column_int(st, 0);
            switch (type) {
            case 3:
                o.typeClass = kOpenCluster;
                break;
            case 4:
                o.typeClass = kGlobularCluster;
                break;
            case 5:
                o.typeClass = kDiffuseNebula;
                break;
            case 6:
                o.typeClass = kPlanetaryNebula;
                break;
            case 7:
                o.typeClass = kSupernovaRemnant;
                break;
            case 8:
                o.typeClass = kGalaxy;
                break;
            case 13:
            case 14:
            case 17:
                o.typeClass = kCompound;
                break;
            default:
                continue;  // stars and unknown entries
            }
            const double ra = sqlite3_column_double(st, 1);
            const double dec = sqlite3_column_double(st, 2);
            if (!std::isfinite(ra) || !std::isfinite(dec) || std::fabs(dec) > 90.0) {
                continue;
            }
            o.v = CSkyFrame::ToVector(ra, dec);
            o.mag = sqlite3_column_type(st, 3) == SQLITE_NULL ? 99.0 : sqlite3_column_double(st, 3);
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
            const auto* ident = reinterpret_cast<const char*>(sqlite3_column_text(st, 5));
            const std::string n = name ? name : "";
            const std::string id = ident ? ident : "";
            if (n.size() > 2 && n[0] == 'M' && n[1] == ' ') {
                o.catalogueClass = kMessier;
                o.name = n;
            } else {
                std::string prefix;
                size_t i = 0;
                while (i < id.size() && std::isalpha(static_cast<unsigned char>(id[i]))) {
                    prefix.push_back(id[i++]);
                }
                while (i < id.size() && id[i] == '0') {
                    ++i;
                }
                if (prefix == "NGC") {
                    o.catalogueClass = kNgc;
                } else if (prefix == "IC") {
                    o.catalogueClass = kIc;
                } else {
                    continue;
                }
                o.name = prefix + " " + id.substr(i);
            }
            o.majorAxis = sqlite3_column_type(st, 6) == SQLITE_NULL ? 0.0 : sqlite3_column_double(st, 6);
            o.minorAxis = sqlite3_column_type(st, 7) == SQLITE_NULL ? o.majorAxis : sqlite3_column_double(st, 7);
            o.positionAngle = sqlite3_column_type(st, 8) == SQLITE_NULL ? 0.0 : sqlite3_column_double(st, 8);
            if (!std::isfinite(o.mag)) {
                o.mag = 99.0;
            }
            deepSky_.push_back(std::move(o));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (deepSky_.empty()) {
        missing_.push_back("deep-sky objects");
    }
}
