// Measures the search chain on synthetic fields: for every kind of field
// (SearchFieldKinds) and seed it runs the chain as the wizard does, then
// the second search and the astrometry report once with the sub-pixel
// refinement (lines at the first and last image) and once without (lines
// an arc apart about the middle of the series), and compares obs.txt with
// the planted bodies. It prints per kind and over all fields: bodies the
// first search found, bodies reported once, lost after the first search
// found them, reported more than once, echoes (objects that follow a body
// in part or report it again), false lines and objects (no planted body
// within 30") and the distribution of the position errors. Fields where
// position adjust put an image a pixel or more off are counted apart.
//
//   measure_search_chain [--seeds N] [--first-seed S] [--kinds a,b,...]
//                        [--threshold dialog|wizard] [--jobs J] [--verbose]
//                        [--keep DIR] [--images N] [--step N] [--plain]
//                        [--offsets]
//
// --jobs runs that many fields at a time, each in a process of its own;
// --verbose adds a line per body, object and field on standard error;
// --keep copies every project as each mode left it into DIR; --threshold
// takes the first search's threshold from the default of its dialog
// (SkySigma x SkyStddevMedian, the default) or from the wizard's hint;
// --images sets every field's number of images (the kinds have six), its
// bodies keeping their rates; --step sets the first search's step in place
// of the project's formula; --plain runs the searches on one thread without
// their AVX2 forms (what they write must not change); --offsets prints on
// standard error, per line of a reported body, its signed error along and
// across the body's motion (line 0 and 1: an object's first and second).
//
// A tool, not a test: it takes minutes. docs/search-accuracy.md keeps its
// printout.
#include "CFirstSearch.h"
#include "CRegistry.h"
#include "FirstSearchRows.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "TempDir.h"
#include "Vandor2ImageLocator.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double kFalseRadius = 30.0;  // arcseconds
// A field whose position adjust puts an image this many pixels or more off
// (it followed another star) is counted apart: its masked images keep the
// stars of that image, which is a fault of that step, not of the searches.
const double kMisaligned = 1.0;
// The first search's step when above 0 (--step).
int g_step = 0;
// Images of every field when above 0 (--images).
int g_images = 0;
// The motion range the user enters on the first-search page, arcminutes a
// day either way (--motion-range).
double g_motionRange = 30.0;
// Print each line's signed error along and across the motion (--offsets).
bool g_offsets = false;
// Numbers per body in Tally::bodyRecords.
const std::size_t kRecord = 10;

struct Mode {
    const char* name;
    int highPrec;
};
const Mode kModes[] = {{"sub-pixel", 1}, {"whole-pixel", 0}};

// What one mode gave on one field, as numbers that can pass through a pipe.
struct Tally {
    int fields = 0;
    int failed = 0;          // chains that stopped before obs.txt
    int misaligned = 0;      // fields with an image offset more than kMisaligned off
    int bodies = 0;
    int firstFound = 0;
    int once = 0;
    int lost = 0;            // found by the first search, in no object
    int duplicated = 0;      // in more than one object
    int missedFirst = 0;     // not found by the first search
    int objects = 0;
    int falseLines = 0;
    int falseObjects = 0;    // objects with no line near a body
    int echoes = 0;          // objects that follow a body in part, or report it again
    int candidates = 0;      // first-search candidates
    std::vector<double> errPx, errAxisPx, errArcsec, resultPx, shiftPx, firstPx, alignPx;
    // Light and motion: per line the magnitude reported minus the planted
    // one, and the same less the field's zero-point error; per object the
    // length of its shift over the true one; per field the zero-point
    // error of the plate solution.
    std::vector<double> magOff, magOffRel, motionRatio, zeroPoint;
    // Per body, ten numbers: peak in sky deviations, pixels per image,
    // motion over the series in star widths (FWHM), found by the first
    // search (0/1), objects reporting it, its worst line (px; -1 without
    // lines), its largest magnitude offset (-1 without lines), its
    // stacked matched-filter SNR, and what the noise alone allows of its
    // line at the series' ends and of its magnitude (NoiseBounds)
    // (kRecord).
    std::vector<double> bodyRecords;

    std::array<std::vector<double>*, 12> Lists()
    {
        return {&errPx,  &errAxisPx, &errArcsec,   &resultPx,  &shiftPx,    &firstPx,
                &alignPx, &magOff,   &magOffRel, &motionRatio, &zeroPoint, &bodyRecords};
    }
    std::array<const std::vector<double>*, 12> Lists() const
    {
        return {&errPx,  &errAxisPx, &errArcsec,   &resultPx,  &shiftPx,    &firstPx,
                &alignPx, &magOff,   &magOffRel, &motionRatio, &zeroPoint, &bodyRecords};
    }

    void Add(const Tally& o)
    {
        fields += o.fields;
        failed += o.failed;
        misaligned += o.misaligned;
        bodies += o.bodies;
        firstFound += o.firstFound;
        once += o.once;
        lost += o.lost;
        duplicated += o.duplicated;
        missedFirst += o.missedFirst;
        objects += o.objects;
        falseLines += o.falseLines;
        falseObjects += o.falseObjects;
        echoes += o.echoes;
        candidates += o.candidates;
        const auto dst = Lists();
        const auto src = o.Lists();
        for (std::size_t i = 0; i < dst.size(); ++i) {
            dst[i]->insert(dst[i]->end(), src[i]->begin(), src[i]->end());
        }
    }
};

std::string Serialize(const Tally& t)
{
    std::ostringstream out;
    out.precision(17);
    out << t.fields << ' ' << t.failed << ' ' << t.misaligned << ' ' << t.bodies << ' ' << t.firstFound << ' ' << t.once << ' ' << t.lost
        << ' ' << t.duplicated << ' ' << t.missedFirst << ' ' << t.objects << ' ' << t.falseLines << ' '
        << t.falseObjects << ' ' << t.echoes << ' ' << t.candidates;
    for (const std::vector<double>* v : t.Lists()) {
        out << ' ' << v->size();
        for (double d : *v) {
            out << ' ' << d;
        }
    }
    return out.str();
}

Tally Deserialize(const std::string& text)
{
    std::istringstream in(text);
    Tally t;
    in >> t.fields >> t.failed >> t.misaligned >> t.bodies >> t.firstFound >> t.once >> t.lost >> t.duplicated >> t.missedFirst >>
        t.objects >> t.falseLines >> t.falseObjects >> t.echoes >> t.candidates;
    for (std::vector<double>* v : t.Lists()) {
        std::size_t n = 0;
        in >> n;
        v->resize(n);
        for (double& d : *v) {
            in >> d;
        }
    }
    return t;
}

// The nearest-rank quantile: the smallest value with at least q of the
// values at or below it.
double Quantile(std::vector<double> v, double q)
{
    if (v.empty()) {
        return NAN;
    }
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(q * v.size())) - (q > 0 ? 1 : 0));
    return v[i];
}

// The stacked matched-filter SNR of a body: its Gaussian star image
// (peak p sky deviations, width s = FWHM / 2.3548) measured with its own
// profile against the per-pixel sky noise, p sqrt(pi) s, over n images
// stacked along its motion, times sqrt(n).
double StackedSnr(const fixtures::SearchFieldOptions& options, double mag, std::size_t images)
{
    const double s = options.fwhm / 2.3548200450309493;
    return fixtures::SearchFieldPeakSigmas(options, mag) * std::sqrt(std::acos(-1.0)) * s *
           std::sqrt(static_cast<double>(images));
}

// The SNR at which half the bodies pass, fitted by maximum likelihood to
// a logistic curve 1 / (1 + exp(-(snr - mid) / width)) over (snr, passed)
// pairs; NaN when every body passes or none does.
double HalfPoint(const std::vector<std::pair<double, bool>>& bodies)
{
    int passed = 0;
    for (const auto& b : bodies) {
        passed += b.second ? 1 : 0;
    }
    if (passed == 0 || passed == static_cast<int>(bodies.size())) {
        return std::nan("");
    }
    double best = -1e300;
    double bestMid = 0.0;
    for (double mid = 0.0; mid <= 80.0; mid += 0.05) {
        for (double width = 0.25; width <= 12.0; width += 0.25) {
            double ll = 0.0;
            for (const auto& b : bodies) {
                const double p = 1.0 / (1.0 + std::exp(-(b.first - mid) / width));
                ll += std::log(std::clamp(b.second ? p : 1.0 - p, 1e-12, 1.0));
            }
            if (ll > best) {
                best = ll;
                bestMid = mid;
            }
        }
    }
    return bestMid;
}

std::string Distribution(const std::vector<double>& v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%6.2f %6.2f %6.2f", Quantile(v, 0.5), Quantile(v, 0.9), Quantile(v, 1.0));
    return buf;
}

// Median, and the 90th percentile and largest of the absolute values.
std::string SignedDistribution(const std::vector<double>& v)
{
    std::vector<double> a;
    for (double d : v) {
        a.push_back(std::fabs(d));
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "%6.2f %6.2f %6.2f", Quantile(v, 0.5), Quantile(a, 0.9), Quantile(a, 1.0));
    return buf;
}

// Median, smallest and largest.
std::string Range(const std::vector<double>& v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%6.2f %6.2f %6.2f", Quantile(v, 0.5), Quantile(v, 0.0), Quantile(v, 1.0));
    return buf;
}

// A body's motion between images (pixels of the first image, first to
// last image over the intervals).
double BodySpeed(const fixtures::SearchField& field, int body)
{
    const int last = static_cast<int>(field.frames.size()) - 1;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    field.BodyIndex(body, 0, &x0, &y0);
    field.BodyIndex(body, last, &x1, &y1);
    // Less the pointing drift, which BodyIndex includes.
    const double dx = (x1 - field.frames[static_cast<std::size_t>(last)].driftX) - (x0 - field.frames[0].driftX);
    const double dy = (y1 - field.frames[static_cast<std::size_t>(last)].driftY) - (y0 - field.frames[0].driftY);
    return last > 0 ? std::hypot(dx, dy) / last : 0.0;
}

// What the sky's noise alone allows a body's measurement, from its planted
// flux F, the star image's Gaussian width s and the noise per pixel sigma
// (read noise and, with a gain, the sky's shot noise):
// - line: the deviation along one axis of the position at the first or
//   last image, whichever is larger, fitted to a straight motion over the
//   images' times, each image's position known at best to
//   sqrt(8 pi) s^2 sigma / F (the Cramer-Rao bound of a Gaussian image on a
//   flat sky);
// - magnitude: the deviation of the count's aperture (a disc of 2 FWHM +
//   0.5 px, the sky from a ring 3.5 FWHM - 0.5 px to 2 px beyond) on a
//   cut-out that averages the images.
void NoiseBounds(const fixtures::SearchField& field, double mag, double* line, double* magnitude)
{
    const fixtures::SearchFieldOptions& o = field.options;
    const double pi = std::acos(-1.0);
    const double sky = 0.5 * (o.skyLow + o.skyHigh);
    const double sigma = std::sqrt(o.noise * o.noise + (o.gain > 0.0 ? sky / o.gain : 0.0));
    const double flux = std::pow(10.0, -0.4 * (mag - o.zeroPoint));
    const double s = o.fwhm / 2.3548200450309493;
    const std::size_t n = field.frames.size();
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = field.frames[i].midJd - field.frames[0].midJd;
    }
    double mean = 0.0;
    for (const double v : t) {
        mean += v / static_cast<double>(n);
    }
    double spread = 0.0;
    double far = 0.0;
    for (const double v : t) {
        spread += (v - mean) * (v - mean);
        far = std::max(far, (v - mean) * (v - mean));
    }
    const double each = std::sqrt(8.0 * pi) * s * s * sigma / flux;
    *line = each * std::sqrt(1.0 / static_cast<double>(n) + (spread > 0.0 ? far / spread : 0.0));
    const double disc = 2.0 * o.fwhm + 0.5;
    const double inner = 3.5 * o.fwhm - 0.5;
    const double area = pi * disc * disc;
    const double ring = pi * ((inner + 2.0) * (inner + 2.0) - inner * inner);
    const double count = sigma / std::sqrt(static_cast<double>(n)) * std::sqrt(area * (1.0 + area / ring));
    *magnitude = 2.5 / std::log(10.0) * count / flux;
}

// The plate solution's zero magnitude against the one the stars were
// drawn with (verbose output).
void PrintZeroPoint(const std::string& kind, std::uint64_t seed, const fixtures::SearchChain& chain)
{
    std::ifstream in(chain.ProjectFile("matching_info.txt"), std::ios::binary);
    std::string solution;
    if (!std::getline(in, solution) || solution.empty()) {
        return;
    }
    try {
        Vandor2ImageLocator locator;
        locator.deserializeSolution(solution.c_str());
        const double zp = locator.getZeroMagnitude();
        const double planted = chain.Field().options.zeroPoint;
        std::fprintf(stderr, "%-11s seed %3llu zero magnitude %.3f, planted %.3f, %+.3f\n", kind.c_str(),
                     static_cast<unsigned long long>(seed), zp, planted, zp - planted);
    } catch (...) {
    }
}

// One field, both modes; the tallies in mode order, serialized, one per
// line.
std::string RunField(const std::string& kind, std::uint64_t seed, bool verbose, const std::string& keep,
                     fixtures::SearchChain::Threshold threshold)
{
    fixtures::SearchFieldOptions options;
    fixtures::MakeSearchFieldKind(kind, seed, &options);
    if (g_images > 0) {
        options.images = g_images;
    }
    const fixtures::SearchField field = fixtures::MakeSearchField(options);
    TempDir dir;
    CRegistry::SetConfigFolder(dir.file("config").c_str());
    SetAppName("Varkolin");
    CScopedMessageBoxAnswer answer(IDOK);
    fixtures::SearchChain chain(field, dir.path().string());
    CScopedMainWindow main(chain.mainFrame.GetSafeHwnd());
    if (g_step > 0) {
        chain.project.m_Param.m_FirstSearch.m_Step = g_step;
    }
    const auto started = std::chrono::steady_clock::now();
    const std::string stopped = chain.RunToFirstSearch(g_motionRange, threshold);
    if (verbose) {
        std::fprintf(stderr, "%-11s seed %3llu steps to the first search %.2f s, step %d\n", kind.c_str(),
                     static_cast<unsigned long long>(seed),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                     chain.project.m_Param.m_FirstSearch.m_Step);
        PrintZeroPoint(kind, seed, chain);
    }
    const double arcsecPerPixel = 3600.0 / options.scale;
    const double reach = chain.project.m_Param.m_FirstSearch.m_Step + 2.0;
    std::string out;
    for (const Mode& mode : kModes) {
        Tally t;
        t.fields = 1;
        t.bodies = static_cast<int>(field.bodies.size());
        std::string failed = stopped;
        const auto started = std::chrono::steady_clock::now();
        if (failed.empty()) {
            failed = chain.RunSecondSearchAndReport(mode.highPrec, 0.0);
        }
        if (verbose) {
            std::fprintf(stderr, "%-11s seed %3llu %-11s second search and report %.2f s\n", kind.c_str(),
                         static_cast<unsigned long long>(seed), mode.name,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
        t.candidates = chain.project.m_FirstResult.GetSize();
        if (!failed.empty()) {
            t.failed = 1;
            std::fprintf(stderr, "%s seed %llu %s: the chain stopped at %s\n", kind.c_str(),
                         static_cast<unsigned long long>(seed), mode.name, failed.c_str());
        }
        const fixtures::ChainScore score = fixtures::ScoreChain(chain, kFalseRadius, reach);
        t.alignPx.push_back(score.alignErrorPx);
        t.zeroPoint.push_back(score.zeroPointError);
        t.misaligned = score.alignErrorPx >= kMisaligned ? 1 : 0;
        t.objects = failed.empty() ? score.objects : 0;
        t.falseLines = failed.empty() ? score.falseLines : 0;
        t.falseObjects = failed.empty() ? score.falseObjects : 0;
        t.echoes = failed.empty() ? score.echoes : 0;
        for (std::size_t b = 0; b < score.bodies.size(); ++b) {
            const fixtures::BodyScore& s = score.bodies[b];
            const int objects = failed.empty() ? s.objects : 0;
            t.firstFound += s.firstFound ? 1 : 0;
            t.missedFirst += s.firstFound ? 0 : 1;
            t.once += objects == 1 ? 1 : 0;
            t.lost += s.firstFound && objects == 0 ? 1 : 0;
            t.duplicated += objects > 1 ? 1 : 0;
            if (s.firstFound) {
                t.firstPx.push_back(s.firstError);
            }
            {
                const double speed = BodySpeed(field, static_cast<int>(b));
                double worstLine = -1.0;
                double worstMag = -1.0;
                if (failed.empty()) {
                    for (double e : s.errorsPx) {
                        worstLine = std::max(worstLine, e);
                    }
                    for (double m : s.magOffsets) {
                        worstMag = std::max(worstMag, std::fabs(m));
                    }
                }
                double lineBound = 0.0;
                double magBound = 0.0;
                NoiseBounds(field, field.bodies[b].mag, &lineBound, &magBound);
                t.bodyRecords.insert(t.bodyRecords.end(),
                                     {fixtures::SearchFieldPeakSigmas(options, field.bodies[b].mag), speed,
                                      speed * (static_cast<double>(field.frames.size()) - 1.0) / options.fwhm,
                                      s.firstFound ? 1.0 : 0.0, static_cast<double>(objects), worstLine, worstMag,
                                      StackedSnr(options, field.bodies[b].mag, field.frames.size()), lineBound,
                                      magBound});
            }
            if (failed.empty()) {
                t.magOff.insert(t.magOff.end(), s.magOffsets.begin(), s.magOffsets.end());
                for (double m : s.magOffsets) {
                    t.magOffRel.push_back(m - score.zeroPointError);
                }
                t.motionRatio.insert(t.motionRatio.end(), s.motionRatios.begin(), s.motionRatios.end());
                t.errPx.insert(t.errPx.end(), s.errorsPx.begin(), s.errorsPx.end());
                t.errAxisPx.insert(t.errAxisPx.end(), s.errorsAxisPx.begin(), s.errorsAxisPx.end());
                t.errArcsec.insert(t.errArcsec.end(), s.errorsArcsec.begin(), s.errorsArcsec.end());
                t.resultPx.insert(t.resultPx.end(), s.resultErrorsPx.begin(), s.resultErrorsPx.end());
                t.shiftPx.insert(t.shiftPx.end(), s.shiftErrorsPx.begin(), s.shiftErrorsPx.end());
            }
            if (g_offsets && failed.empty()) {
                const double speed = BodySpeed(field, static_cast<int>(b));
                for (std::size_t k = 0; k < s.alongPx.size(); ++k) {
                    std::fprintf(stderr,
                                 "offset %s %llu %s body %zu line %zu scale %.3f speed %.4f along %+.4f across %+.4f\n",
                                 kind.c_str(), static_cast<unsigned long long>(seed), mode.name, b, k % 2,
                                 arcsecPerPixel, speed, s.alongPx[k], s.acrossPx[k]);
                }
            }
            if (verbose) {
                double worst = 0.0;
                for (double e : s.errorsPx) {
                    worst = std::max(worst, e);
                }
                double mag = 0.0;
                for (double m : s.magOffsets) {
                    mag = std::fabs(m) > std::fabs(mag) ? m : mag;
                }
                double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
                field.BodyIndex(static_cast<int>(b), 0, &x0, &y0);
                field.BodyIndex(static_cast<int>(b), static_cast<int>(field.frames.size()) - 1, &x1, &y1);
                std::string steps;
                for (std::size_t k = 0; k < s.shiftErrorsPx.size(); ++k) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, ", shift %.2f result %.2f", s.shiftErrorsPx[k],
                                  s.resultErrorsPx[k]);
                    steps += buf;
                }
                std::fprintf(stderr,
                             "%-11s seed %3llu %-11s body %zu (%.1f, %.1f)->(%.1f, %.1f) mag %.1f: first %s %.2f px, "
                             "objects %d, worst line %.2f px (%.2f\"), magnitude %+.2f, peak %.1f sigma%s\n",
                             kind.c_str(), static_cast<unsigned long long>(seed), mode.name, b, x0, y0, x1, y1,
                             field.bodies[b].mag, s.firstFound ? "found" : "MISSED", s.firstError, objects, worst,
                             worst * arcsecPerPixel, mag, fixtures::SearchFieldPeakSigmas(options, field.bodies[b].mag),
                             steps.c_str());
            }
        }
        if (verbose && failed.empty()) {
            // Every object: its peak against the threshold, its extent and
            // count, and how near its track comes to a body's.
            const CZelFile& project = chain.project;
            const int last = project.m_Image.GetSize() - 1;
            const int threshold = project.m_Param.m_FirstSearch.m_Threshold;
            for (int i = 0; i < project.m_SecondResult.GetSize(); ++i) {
                const CZelSearchResultItem& r = project.m_SecondResult[i];
                double ends = 0.0;
                const int body = fixtures::NearestBody(field, project, r, &ends);
                double nearest = 1e9;
                int nearImages = 0;
                for (int k = 0; k <= last && body >= 0; ++k) {
                    double x = 0.0, y = 0.0, tx = 0.0, ty = 0.0;
                    fixtures::ResultInImage(project, r, k, &x, &y);
                    field.BodyIndex(body, k, &tx, &ty);
                    const double d = std::hypot(x - tx, y - ty);
                    nearest = std::min(nearest, d);
                    nearImages += d < 2.0 ? 1 : 0;
                }
                double fx = 0.0, fy = 0.0;
                fixtures::ResultInImage(project, r, 0, &fx, &fy);
                std::fprintf(stderr,
                             "%-11s seed %3llu %-11s object %d at (%.1f, %.1f) shift (%.1f, %.1f) peak %d threshold %d "
                             "(%.2f) extent %.2f count %d: body %d %.2f px at the ends, %.2f px nearest, %d images "
                             "within 2 px\n",
                             kind.c_str(), static_cast<unsigned long long>(seed), mode.name, i + 1, fx, fy,
                             r.m_Shift.fcx, r.m_Shift.fcy, r.m_Peak, threshold,
                             threshold > 0 ? static_cast<double>(r.m_Peak) / threshold : 0.0, r.m_Extent, r.m_Count,
                             body, ends, nearest, nearImages);
            }
        }
        if (verbose && &mode == &kModes[0]) {
            std::fprintf(stderr, "%-11s seed %3llu alignment error %.2f px, %d candidates\n", kind.c_str(),
                         static_cast<unsigned long long>(seed), score.alignErrorPx, t.candidates);
        }
        if (verbose && t.falseLines > 0) {
            std::fprintf(stderr, "%-11s seed %3llu %-11s %d false lines of %d\n", kind.c_str(),
                         static_cast<unsigned long long>(seed), mode.name, t.falseLines, score.lines);
        }
        out += Serialize(t) + "\n";
        if (!keep.empty()) {
            // The project as this mode left it, for a closer look.
            char name[64];
            std::snprintf(name, sizeof name, "%s-%llu-%s", kind.c_str(), static_cast<unsigned long long>(seed),
                          mode.name);
            std::error_code ec;
            std::filesystem::create_directories(keep, ec);
            std::filesystem::copy(chain.ProjectPath().substr(0, chain.ProjectPath().rfind('/')),
                                  std::filesystem::path(keep) / name, std::filesystem::copy_options::recursive, ec);
        }
    }
    return out;
}

void PrintRow(const char* kind, const char* mode, const Tally& t)
{
    std::printf("%-11s %-11s %4d %5d %5d %5d %4d %4d %4d %5d %5d %6.2f | %s | %s | %s\n", kind, mode, t.fields,
                t.bodies, t.firstFound, t.once, t.lost, t.duplicated, t.echoes, t.falseLines, t.falseObjects,
                t.fields ? static_cast<double>(t.falseObjects) / t.fields : 0.0, Distribution(t.errPx).c_str(),
                Distribution(t.errAxisPx).c_str(), Distribution(t.errArcsec).c_str());
}

void PrintHeader()
{
    std::printf("%-11s %-11s %4s %5s %5s %5s %4s %4s %4s %5s %5s %6s | %-20s | %-20s | %-20s\n", "kind", "mode",
                "flds", "bodies", "1st", "once", "lost", "dup", "echo", "lines", "false", "/field",
                "error px: med p90 max",
                "axis px: med p90 max", "error \": med p90 max");
}

}  // namespace

int main(int argc, char** argv)
{
    int seeds = 30;
    std::uint64_t firstSeed = 1;
    int jobs = 1;
    bool verbose = false;
    std::string keep;
    fixtures::SearchChain::Threshold threshold = fixtures::SearchChain::Threshold::kDialog;
    std::vector<std::string> kinds = fixtures::SearchFieldKinds();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seeds" && i + 1 < argc) {
            seeds = std::atoi(argv[++i]);
        } else if (a == "--first-seed" && i + 1 < argc) {
            firstSeed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--jobs" && i + 1 < argc) {
            jobs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--kinds" && i + 1 < argc) {
            kinds.clear();
            std::stringstream list(argv[++i]);
            std::string k;
            while (std::getline(list, k, ',')) {
                fixtures::SearchFieldOptions probe;
                if (!fixtures::MakeSearchFieldKind(k, 1, &probe)) {
                    std::fprintf(stderr, "unknown kind %s\n", k.c_str());
                    return 2;
                }
                kinds.push_back(k);
            }
        } else if (a == "--images" && i + 1 < argc) {
            g_images = std::max(3, std::atoi(argv[++i]));
        } else if (a == "--step" && i + 1 < argc) {
            g_step = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--motion-range" && i + 1 < argc) {
            g_motionRange = std::atof(argv[++i]);
        } else if (a == "--threads" && i + 1 < argc) {
            CFirstSearch::SetThreadCount(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--plain") {
            CFirstSearch::SetThreadCount(1);
            FirstSearchUseAvx2(false);
        } else if (a == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (a == "--threshold" && i + 1 < argc && std::strcmp(argv[i + 1], "wizard") == 0) {
            threshold = fixtures::SearchChain::Threshold::kWizardHint;
            ++i;
        } else if (a == "--threshold" && i + 1 < argc && std::strcmp(argv[i + 1], "dialog") == 0) {
            threshold = fixtures::SearchChain::Threshold::kDialog;
            ++i;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--offsets") {
            g_offsets = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seeds N] [--first-seed S] [--kinds a,b,...] [--threshold dialog|wizard] [--jobs J] "
                         "[--verbose] [--keep DIR] [--images N] [--step N] [--motion-range R] [--threads N] [--plain] "
                         "[--offsets]\n",
                         argv[0]);
            return 2;
        }
    }

    // Every field in a child process of its own (the search steps keep
    // their parameters in module variables), at most jobs at a time.
    struct Job {
        std::size_t kind = 0;
        std::uint64_t seed = 0;
        pid_t pid = 0;
        int fd = -1;
        std::string text;
    };
    std::vector<Job> all;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        for (int s = 0; s < seeds; ++s) {
            Job j;
            j.kind = k;
            j.seed = firstSeed + static_cast<std::uint64_t>(s);
            all.push_back(j);
        }
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t next = 0;
    std::size_t done = 0;
    std::vector<std::size_t> running;
    std::fflush(stdout);
    std::fflush(stderr);
    while (done < all.size()) {
        while (next < all.size() && static_cast<int>(running.size()) < jobs) {
            Job& j = all[next];
            int fds[2];
            if (pipe(fds) != 0) {
                std::perror("pipe");
                return 1;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                const std::string text = RunField(kinds[j.kind], j.seed, verbose, keep, threshold);
                std::size_t off = 0;
                while (off < text.size()) {
                    const ssize_t w = write(fds[1], text.data() + off, text.size() - off);
                    if (w <= 0) {
                        break;
                    }
                    off += static_cast<std::size_t>(w);
                }
                close(fds[1]);
                std::fflush(stderr);
                _exit(0);
            }
            close(fds[1]);
            j.pid = pid;
            j.fd = fds[0];
            running.push_back(next);
            ++next;
        }
        // Read the oldest running job to its end, then reap it.
        const std::size_t r = running.front();
        running.erase(running.begin());
        Job& j = all[r];
        char buf[65536];
        for (;;) {
            const ssize_t n = read(j.fd, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            j.text.append(buf, static_cast<std::size_t>(n));
        }
        close(j.fd);
        int status = 0;
        waitpid(j.pid, &status, 0);
        if (j.text.empty()) {
            std::fprintf(stderr, "%s seed %llu: the run ended without a result\n", kinds[j.kind].c_str(),
                         static_cast<unsigned long long>(j.seed));
        }
        ++done;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<std::vector<Tally>> byKind(kinds.size(), std::vector<Tally>(std::size(kModes)));
    std::vector<Tally> misaligned(std::size(kModes));
    std::vector<std::string> misalignedFields;
    for (const Job& j : all) {
        std::istringstream lines(j.text);
        std::string line;
        for (std::size_t m = 0; m < std::size(kModes) && std::getline(lines, line); ++m) {
            const Tally t = Deserialize(line);
            if (t.misaligned) {
                misaligned[m].Add(t);
                if (m == 0) {
                    misalignedFields.push_back(kinds[j.kind] + " " + std::to_string(j.seed));
                }
            } else {
                byKind[j.kind][m].Add(t);
            }
        }
    }

    std::printf("Search chain on synthetic fields: seeds %llu to %llu, %zu kinds, %.0f s\n",
                static_cast<unsigned long long>(firstSeed),
                static_cast<unsigned long long>(firstSeed + static_cast<std::uint64_t>(seeds) - 1), kinds.size(),
                seconds);
    std::printf("First-search threshold: %s.\n",
                threshold == fixtures::SearchChain::Threshold::kDialog
                    ? "the default of its dialog, SkySigma x SkyStddevMedian"
                    : "the wizard's hint, SkySigma x 2 x the first image's sky deviation / sqrt(images)");
    std::printf("1st: bodies the first search found within reach; once: reported by exactly one object;\n"
                "lost: found by the first search, reported by none; dup: reported by several objects;\n"
                "echo: objects that follow a body in part or report it again; lines: lines with no planted\n"
                "body within 30\"; false: objects none of whose lines has one, /field: per field;\n"
                "errors of the obs.txt lines (px of the first image).\n\n");
    PrintHeader();
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
        Tally total;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            PrintRow(kinds[k].c_str(), kModes[m].name, byKind[k][m]);
            total.Add(byKind[k][m]);
        }
        PrintRow("all", kModes[m].name, total);
        if (misaligned[m].fields) {
            PrintRow("misaligned", kModes[m].name, misaligned[m]);
        }
        std::printf("\n");
    }
    if (!misalignedFields.empty()) {
        std::printf("misaligned: fields left out above, where position adjust put an image %.0f px or more off:", kMisaligned);
        for (const std::string& f : misalignedFields) {
            std::printf(" %s", f.c_str());
        }
        std::printf("\n\n");
    }
    std::printf("Steps (px: med p90 max): alignment = worst image offset (position adjust) of a field;\nfirst search = nearest candidate to a body (first/last image);\n"
                "result = result_pos.txt, worst image; shift = the shift over the series.\n\n");
    std::printf("%-11s %-11s %5s | %-20s | %-20s | %-20s | %-20s\n", "kind", "mode", "cands", "alignment",
                "first search", "result", "shift");
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
        Tally total;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const Tally& t = byKind[k][m];
            std::printf("%-11s %-11s %5d | %s | %s | %s | %s\n", kinds[k].c_str(), kModes[m].name, t.candidates,
                        Distribution(t.alignPx).c_str(), Distribution(t.firstPx).c_str(), Distribution(t.resultPx).c_str(),
                        Distribution(t.shiftPx).c_str());
            total.Add(t);
        }
        std::printf("%-11s %-11s %5d | %s | %s | %s | %s\n", "all", kModes[m].name, total.candidates,
                    Distribution(total.alignPx).c_str(), Distribution(total.firstPx).c_str(), Distribution(total.resultPx).c_str(),
                    Distribution(total.shiftPx).c_str());
    }

    // Light and motion of the reported bodies.
    std::printf("\nMagnitudes (obs.txt minus planted; med, p90 and max of the absolute values), the same less\n"
                "the field's zero-point error (plate solution minus the generator's zero point), and the\n"
                "motion ratio (reported shift over the true one: med min max).\n\n");
    std::printf("%-11s %-11s %6s | %-20s | %-20s | %-20s\n", "kind", "mode", "zp err", "mag offset", "less zp error",
                "motion ratio");
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
        Tally total;
        for (std::size_t k = 0; k <= kinds.size(); ++k) {
            const bool all = k == kinds.size();
            const Tally& t = all ? total : byKind[k][m];
            std::printf("%-11s %-11s %6.2f | %s | %s | %s\n", all ? "all" : kinds[k].c_str(), kModes[m].name,
                        Quantile(t.zeroPoint, 0.5), SignedDistribution(t.magOff).c_str(),
                        SignedDistribution(t.magOffRel).c_str(), Range(t.motionRatio).c_str());
            if (!all) {
                total.Add(t);
            }
        }
    }

    // Bodies by brightness and by motion, over every kind measured: found
    // by the first search, kept in obs.txt (by one object or more), and
    // the share of those found that were kept.
    struct Bin {
        const char* name;
        double low;
        double high;
    };
    const auto binTable = [&](const char* title, int field, const std::vector<Bin>& bins) {
        std::printf("\n%s\n", title);
        std::printf("%-11s %-11s %6s %6s %6s %6s %8s | %-20s | %s\n", "bin", "mode", "bodies", "1st", "kept", "once",
                    "kept/1st", "worst line px: med p90 max", "worst |mag|: med p90 max");
        for (std::size_t m = 0; m < std::size(kModes); ++m) {
            for (const Bin& bin : bins) {
                int bodies = 0, first = 0, kept = 0, once = 0;
                std::vector<double> lines, mags;
                for (std::size_t k = 0; k < kinds.size(); ++k) {
                    const std::vector<double>& r = byKind[k][m].bodyRecords;
                    for (std::size_t i = 0; i + kRecord <= r.size(); i += kRecord) {
                        if (r[i + static_cast<std::size_t>(field)] < bin.low ||
                            r[i + static_cast<std::size_t>(field)] >= bin.high) {
                            continue;
                        }
                        ++bodies;
                        first += r[i + 3] > 0.5 ? 1 : 0;
                        kept += r[i + 3] > 0.5 && r[i + 4] > 0.5 ? 1 : 0;
                        once += r[i + 3] > 0.5 && r[i + 4] > 0.5 && r[i + 4] < 1.5 ? 1 : 0;
                        if (r[i + 5] >= 0.0) {
                            lines.push_back(r[i + 5]);
                        }
                        if (r[i + 6] >= 0.0) {
                            mags.push_back(r[i + 6]);
                        }
                    }
                }
                if (bodies == 0) {
                    continue;
                }
                std::printf("%-11s %-11s %6d %6d %6d %6d %7.0f%% | %s | %s\n", bin.name, kModes[m].name, bodies, first,
                            kept, once, first ? 100.0 * kept / first : 0.0, Distribution(lines).c_str(),
                            Distribution(mags).c_str());
            }
        }
    };
    binTable("By peak (per pixel and image, in sky deviations):", 0,
             {{"<1", 0.0, 1.0},  {"1-2", 1.0, 2.0}, {"2-3", 2.0, 3.0}, {"3-4", 3.0, 4.0}, {"4-5", 4.0, 5.0},
              {"5-6", 5.0, 6.0}, {"6-8", 6.0, 8.0}, {"8-16", 8.0, 16.0}, {">=16", 16.0, 1e9}});
    binTable("By motion between images (px):", 1,
             {{"<0.3", 0.0, 0.3}, {"0.3-0.5", 0.3, 0.5}, {"0.5-0.75", 0.5, 0.75}, {"0.75-1", 0.75, 1.0},
              {"1-1.5", 1.0, 1.5}, {"1.5-2", 1.5, 2.0}, {"2-3", 2.0, 3.0}, {"3-5", 3.0, 5.0}, {">=5", 5.0, 1e9}});
    binTable("By motion over the series (star widths, FWHM):", 2,
             {{"<0.75", 0.0, 0.75}, {"0.75-1", 0.75, 1.0}, {"1-1.5", 1.0, 1.5}, {"1.5-2", 1.5, 2.0},
              {"2-4", 2.0, 4.0}, {">=4", 4.0, 1e9}});

    // The reported bodies' worst line and largest magnitude offset in what
    // the noise alone allows them (NoiseBounds), by brightness, over the
    // bodies that move at least half a pixel between images: near 2 to 3
    // for the line (the larger of two ends, in two axes) and 1.6 for the
    // magnitude at the 90th percentile where the noise decides.
    std::printf("\nAgainst the noise (bodies of at least 0.5 px per image; bound: the noise's deviation of the "
                "end lines along one axis, and of the count):\n");
    std::printf("%-11s %-11s %6s | %-8s %-20s | %-8s %-20s\n", "peak", "mode", "bodies", "line sd",
                "worst line / sd: med p90 max", "mag sd", "|mag| / sd: med p90 max");
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
        for (const Bin& bin : std::vector<Bin>{{"2-4", 2.0, 4.0},
                                               {"4-6", 4.0, 6.0},
                                               {"6-10", 6.0, 10.0},
                                               {"10-20", 10.0, 20.0},
                                               {">=20", 20.0, 1e9}}) {
            std::vector<double> lines, mags, lineSd, magSd;
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                const std::vector<double>& r = byKind[k][m].bodyRecords;
                for (std::size_t i = 0; i + kRecord <= r.size(); i += kRecord) {
                    if (r[i] < bin.low || r[i] >= bin.high || r[i + 1] < 0.5 || r[i + 5] < 0.0) {
                        continue;
                    }
                    lines.push_back(r[i + 5] / r[i + 8]);
                    mags.push_back(r[i + 6] / r[i + 9]);
                    lineSd.push_back(r[i + 8]);
                    magSd.push_back(r[i + 9]);
                }
            }
            if (lines.empty()) {
                continue;
            }
            std::printf("%-11s %-11s %6zu | %8.3f %s | %8.3f %s\n", bin.name, kModes[m].name, lines.size(),
                        Quantile(lineSd, 0.5), Distribution(lines).c_str(), Quantile(magSd, 0.5),
                        Distribution(mags).c_str());
        }
    }

    // The 50 % points of the first search and of the whole chain (obs.txt
    // keeps the body) in stacked SNR, over every body of the kinds measured.
    // Once over every body, once over the bodies that move at least half a
    // pixel between images (slower ones are told from stars by their motion
    // alone, and are lost at any brightness).
    std::printf("\n50 %% points in stacked matched-filter SNR (logistic fit):\n");
    for (const double minSpeed : {0.0, 0.5}) {
        for (std::size_t m = 0; m < std::size(kModes); ++m) {
            std::vector<std::pair<double, bool>> first, kept;
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                const std::vector<double>& r = byKind[k][m].bodyRecords;
                for (std::size_t i = 0; i + kRecord <= r.size(); i += kRecord) {
                    if (r[i + 1] < minSpeed) {
                        continue;
                    }
                    first.emplace_back(r[i + 7], r[i + 3] > 0.5);
                    kept.emplace_back(r[i + 7], r[i + 3] > 0.5 && r[i + 4] > 0.5);
                }
            }
            std::printf("%-11s %s bodies %5zu: first search %6.2f, obs.txt %6.2f\n", kModes[m].name,
                        minSpeed > 0.0 ? ">= 0.5 px/image" : "every          ", first.size(), HalfPoint(first),
                        HalfPoint(kept));
        }
    }

    int failed = 0;
    for (const auto& k : byKind) {
        for (const Tally& t : k) {
            failed += t.failed;
        }
    }
    if (failed) {
        std::printf("\n%d runs stopped before obs.txt (see the messages above).\n", failed);
    }
    return 0;
}
