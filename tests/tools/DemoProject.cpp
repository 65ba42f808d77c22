#include "DemoProject.h"

#include "COmbImage.h"
#include "CSkyAdjust.h"
#include "CZelFile.h"
#include "SearchChainRunner.h"

#include <cmath>
#include <filesystem>
#include <memory>

namespace fixtures {

DemoProject MakeDemoProject(const std::string& root, std::uint64_t seed, bool withSkyRect)
{
    SearchFieldOptions options;
    MakeSearchFieldKind("standard", seed, &options);
    options.bodies.resize(2);  // the standard field has two or three
    DemoProject demo;
    demo.field = MakeSearchField(options);
    SearchChain chain(demo.field, root, "DEMO");
    if (!chain.Ready()) {
        return demo;
    }
    CZelFile& project = chain.project;
    CZelParam& p = project.m_Param;
    p.m_bDarkFlat = 1;
    // The user's guess of the field.
    chain.MatchingPage();
    // The brightest star well inside the first image as reference star.
    double bestMag = 99.0;
    for (const SkyStar& s : demo.field.stars) {
        double x = 0.0, y = 0.0;
        demo.field.SkyToIndex(0, s.ra, s.dec, &x, &y);
        if (s.mag < bestMag && x > 40 && y > 40 && x < options.width - 40 && y < options.height - 40) {
            bestMag = s.mag;
            p.m_StdPt = CfPoint(std::round(x), std::round(y));
        }
    }
    // A sky rectangle proposed on the first image.
    if (withSkyRect) {
        std::unique_ptr<COmbImage> first = chain.OpenProjectImage(0);
        CRect sky;
        if (first && CSkyAdjust(project).AutoSelect(first.get(), &sky)) {
            p.m_SkyRect = sky;
        }
    }
    p.m_FirstSearch.m_SearchTargetType = -1;
    p.m_FirstSearch.m_MinRa = -30.0;
    p.m_FirstSearch.m_MaxRa = 30.0;
    p.m_FirstSearch.m_MinDc = -30.0;
    p.m_FirstSearch.m_MaxDc = 30.0;
    project.Update(1);
    demo.projectPath = chain.ProjectPath();
    demo.gscPath = (std::filesystem::path(root) / "gsc").string();
    return demo;
}

}  // namespace fixtures
