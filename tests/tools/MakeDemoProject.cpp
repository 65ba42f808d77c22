// make_demo_project: a search project to try the search wizard on. It makes
// a synthetic field of five images, ten minutes apart, with two bodies
// moving over the stars, its star catalogue, and the project
// <root>/Search/DEMO with the values a user would enter before running the
// wizard: the field's approximate centre and size, a reference star, a sky
// rectangle and a motion range of +-30 arcminutes a day. The frames count
// as calibrated (dark/flat done). It also records the catalogue folder and
// the search root in the program's search settings, so the wizard finds
// them.
//
//   make_demo_project <root> [seed]
#include "COmbImage.h"
#include "CSkyAdjust.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <root folder> [seed]\n", argv[0]);
        return 2;
    }
    const std::string root = fs::absolute(argv[1]).lexically_normal().string();
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (fs::exists(fs::path(root) / "Search" / "DEMO")) {
        std::fprintf(stderr, "%s/Search/DEMO exists already; give another folder\n", root.c_str());
        return 1;
    }
    fixtures::SearchFieldOptions options;
    fixtures::MakeSearchFieldKind("standard", seed, &options);
    options.bodies.resize(2);  // the standard field has two or three
    const fixtures::SearchField field = fixtures::MakeSearchField(options);
    fixtures::SearchChain chain(field, root, "DEMO");
    if (!chain.Ready()) {
        std::fprintf(stderr, "the project cannot be written under %s\n", root.c_str());
        return 1;
    }
    CZelFile& project = chain.project;
    CZelParam& p = project.m_Param;
    p.m_bDarkFlat = 1;
    // The user's guess of the field.
    chain.MatchingPage();
    // The brightest star well inside the first image as reference star.
    double bestMag = 99.0;
    for (const fixtures::SkyStar& s : field.stars) {
        double x = 0.0, y = 0.0;
        field.SkyToIndex(0, s.ra, s.dec, &x, &y);
        if (s.mag < bestMag && x > 40 && y > 40 && x < options.width - 40 && y < options.height - 40) {
            bestMag = s.mag;
            p.m_StdPt = CfPoint(std::round(x), std::round(y));
        }
    }
    // A sky rectangle proposed on the first image.
    std::unique_ptr<COmbImage> first = chain.OpenProjectImage(0);
    CRect sky;
    if (first && CSkyAdjust(project).AutoSelect(first.get(), &sky)) {
        p.m_SkyRect = sky;
    }
    p.m_FirstSearch.m_SearchTargetType = -1;
    p.m_FirstSearch.m_MinRa = -30.0;
    p.m_FirstSearch.m_MaxRa = 30.0;
    p.m_FirstSearch.m_MinDc = -30.0;
    p.m_FirstSearch.m_MaxDc = 30.0;
    project.Update(1);

    CZelInfo info;
    info.Update(0);
    info.m_GscPath = (fs::path(root) / "gsc").string().c_str();
    info.m_ProjectDir = root.c_str();
    info.Update(1);

    std::printf("project: %s\n", chain.ProjectPath().c_str());
    std::printf("catalogue: %s (recorded in the search settings)\n", info.m_GscPath.GetString());
    std::printf("bodies at the first image (mid-exposure, UTC JD %.5f):\n", field.frames[0].midJd);
    for (std::size_t b = 0; b < field.bodies.size(); ++b) {
        const fixtures::MovingBody& m = field.bodies[b];
        std::printf("  %zu: RA %.5f deg, Dec %.5f deg, %.1f\"/h in RA, %.1f\"/h in Dec, mag %.1f\n", b + 1, m.ra,
                    m.dec, m.raRate * 3600.0 / 24.0 * std::cos(m.dec * 3.14159265358979323846 / 180.0),
                    m.decRate * 3600.0 / 24.0, m.mag);
    }
    return 0;
}
