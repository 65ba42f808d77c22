#include "CatalogFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>

namespace fixtures {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr double kOne = 1073741824.0;  // 2^30

std::int32_t Le32(const unsigned char* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

void PutLe(std::string* out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void PutBe32(std::string* out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 3; i >= 0; --i) {
        out->push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
}

void Write(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

void Corner(const unsigned char* p, double* ra, double* dec, bool* pole)
{
    const double x = Le32(p), y = Le32(p + 4), z = Le32(p + 8);
    *pole = (x == 0 && y == 0);
    double a = std::atan2(y, x) / kRad;
    if (a < 0) a += 360.0;
    *ra = a;
    *dec = std::atan2(z, std::sqrt(x * x + y * y)) / kRad;
}

double Wrap(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

}  // namespace

GscRegions::GscRegions(const std::vector<unsigned char>& image)
{
    const size_t n = image.size() / 56;
    boxes_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = image.data() + i * 56;
        double ra[4], dec[4];
        bool pole[4];
        for (int c = 0; c < 4; ++c) {
            Corner(p + 12 * c, &ra[c], &dec[c], &pole[c]);
        }
        const double a0 = pole[0] ? ra[3] : ra[0];
        const double a1 = pole[1] ? ra[2] : ra[1];
        double span = Wrap(a1 - a0);
        boxes_.push_back(Box{a0, span, std::min({dec[0], dec[1], dec[2], dec[3]}),
                             std::max({dec[0], dec[1], dec[2], dec[3]})});
    }
}

int GscRegions::Find(double ra, double dec) const
{
    // Edges decoded from fixed point differ by a few 1e-9°, so a position
    // on an edge may fall in a hair's gap; it is then filed under the
    // region just north or south of it.
    for (double nudge : {0.0, 1e-7, -1e-7}) {
        for (size_t i = 0; i < boxes_.size(); ++i) {
            const Box& b = boxes_[i];
            const double d = dec + nudge;
            if (d >= b.dec0 && d < b.dec1 && Wrap(ra - b.ra0) < b.span) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

int GscRegions::CountHolding(double ra, double dec) const
{
    int n = 0;
    for (const Box& b : boxes_) {
        // The top edge of the northernmost row holds the pole.
        const bool inDec = (dec >= b.dec0 && dec < b.dec1) || (dec == 90.0 && b.dec1 == 90.0);
        if (inDec && Wrap(ra - b.ra0) < b.span) {
            ++n;
        }
    }
    return n;
}

void GscRegions::Inside(int i, double u, double v, double* ra, double* dec) const
{
    const Box& b = boxes_[static_cast<size_t>(i)];
    *ra = Wrap(b.ra0 + b.span * (0.05 + 0.9 * u));
    *dec = b.dec0 + (b.dec1 - b.dec0) * (0.05 + 0.9 * v);
}

int GscSlice(int mag100)
{
    if (mag100 < 800) return 0;
    if (mag100 >= 1400) return 7;
    return (mag100 - 800) / 100 + 1;
}

void WriteGscCatalog(const std::string& folder, const GscRegions& regions, const std::vector<GscStar>& stars,
                     bool keepOrder)
{
    // slice -> region -> stars
    std::vector<std::map<int, std::vector<GscStar>>> bySlice(8);
    for (const GscStar& s : stars) {
        const int region = regions.Find(s.ra, s.dec);
        if (region < 0) {
            throw std::runtime_error("star outside every region");
        }
        bySlice[static_cast<size_t>(GscSlice(s.mag100))][region].push_back(s);
    }
    for (int slice = 0; slice < 8; ++slice) {
        std::string idx;
        std::string dat;
        auto& regionsOfSlice = bySlice[static_cast<size_t>(slice)];
        for (int r = 0; r <= regions.Count(); ++r) {
            PutLe(&idx, static_cast<std::uint32_t>(dat.size()), 4);
            if (r == regions.Count()) {
                break;
            }
            auto it = regionsOfSlice.find(r);
            if (it == regionsOfSlice.end()) {
                continue;
            }
            std::vector<GscStar> list = it->second;
            if (!keepOrder) {
                std::stable_sort(list.begin(), list.end(),
                                 [](const GscStar& a, const GscStar& b) { return a.mag100 < b.mag100; });
            }
            for (const GscStar& s : list) {
                const double cd = std::cos(s.dec * kRad);
                PutLe(&dat, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(cd * std::cos(s.ra * kRad) * kOne))), 4);
                PutLe(&dat, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(cd * std::sin(s.ra * kRad) * kOne))), 4);
                PutLe(&dat, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(std::sin(s.dec * kRad) * kOne))), 4);
                PutLe(&dat, static_cast<std::uint16_t>(static_cast<std::int16_t>(s.mag100)), 2);
                dat.push_back('\x55');  // not read
                dat.push_back(static_cast<char>(s.cls));
                PutLe(&dat, 0xA5A5A5A5u, 4);  // not read
            }
        }
        const std::string name = "OMBGSC" + std::to_string(slice + 1);
        Write(folder + "/" + name + ".IDX", idx);
        Write(folder + "/" + name + ".DAT", dat);
    }
}

std::vector<GscStar> RandomGscStars(unsigned seed, int n)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<GscStar> stars;
    stars.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double ra = 360.0 * unit(rng);
        const double dec = std::asin(2.0 * unit(rng) - 1.0) / kRad;
        const int mag = 500 + static_cast<int>(unit(rng) * 1200);
        const unsigned char cls = static_cast<unsigned char>(1 + static_cast<int>(unit(rng) * 3));
        stars.push_back(GscStar{ra, dec, mag, cls});
    }
    return stars;
}

double Separation(double ra1, double dec1, double ra2, double dec2)
{
    const double sd = std::sin((dec2 - dec1) * kRad / 2);
    const double sa = std::sin((ra2 - ra1) * kRad / 2);
    const double h = sd * sd + std::cos(dec1 * kRad) * std::cos(dec2 * kRad) * sa * sa;
    return 2.0 * std::asin(std::min(1.0, std::sqrt(h))) / kRad;
}

std::int32_t UsnoMagWord(int blueTenths, int redTenths)
{
    return blueTenths * 1000 + redTenths;
}

int UsnoZone(double dec)
{
    return std::min(23, static_cast<int>(std::floor((dec + 90.0) / 7.5)));
}

void WriteUsnoZone(const std::string& folder, int zone, std::vector<UsnoStar> stars, std::uint64_t padRecords)
{
    std::stable_sort(stars.begin(), stars.end(), [](const UsnoStar& a, const UsnoStar& b) { return a.ra < b.ra; });
    std::vector<std::int32_t> raUnits;
    std::string cat;
    for (const UsnoStar& s : stars) {
        const auto ra = static_cast<std::int32_t>(std::llround(s.ra * 360000.0));
        raUnits.push_back(ra);
        PutBe32(&cat, ra);
        PutBe32(&cat, static_cast<std::int32_t>(std::llround((s.dec + 90.0) * 360000.0)));
        PutBe32(&cat, s.magWord);
    }
    for (std::uint64_t i = 0; i < padRecords; ++i) {
        raUnits.push_back(static_cast<std::int32_t>(359.999 * 360000.0));
        PutBe32(&cat, raUnits.back());
        PutBe32(&cat, static_cast<std::int32_t>((zone * 7.5 + 1.0) * 360000.0));
        PutBe32(&cat, UsnoMagWord(999, 999));
    }
    std::string acc;
    size_t next = 0;
    for (int bin = 0; bin < 96; ++bin) {
        const std::int64_t end = static_cast<std::int64_t>(bin + 1) * 15 * 360000 / 4;  // 0.25 h in 0.01"
        const size_t first = next;
        while (next < raUnits.size() && (raUnits[next] < end || bin == 95)) {
            ++next;
        }
        char line[64];
        std::snprintf(line, sizeof line, "%5.2f %9zu %9zu\n", bin * 0.25, first + 1, next - first);
        acc += line;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/ZONE%04d", zone * 75);
    Write(folder + name + ".CAT", cat);
    Write(folder + name + ".ACC", acc);
}

}  // namespace fixtures
