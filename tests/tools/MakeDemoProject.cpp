// make_demo_project: a search project to try the search wizard on (see
// DemoProject.h): six synthetic images with two moving bodies, their star
// catalogue and the project <root>/Search/DEMO. It also records the
// catalogue folder and the search root in the program's search settings,
// so the wizard finds them.
//
//   make_demo_project <root> [seed]
#include "CZelInfo.h"
#include "DemoProject.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    const fixtures::DemoProject demo = fixtures::MakeDemoProject(root, seed);
    if (demo.projectPath.empty()) {
        std::fprintf(stderr, "the project cannot be written under %s\n", root.c_str());
        return 1;
    }

    CZelInfo info;
    info.Update(0);
    info.m_GscPath = demo.gscPath.c_str();
    info.m_ProjectDir = root.c_str();
    info.Update(1);

    const fixtures::SearchField& field = demo.field;
    std::printf("project: %s (%zu images)\n", demo.projectPath.c_str(), field.frames.size());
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
