// A search project as the chart program reads it: the input is cut at the
// lines "%%" into the project file, identify.txt, the orbit.txt of every
// identified object, and obs.txt. They are read as opening the project
// reads them (values, identified objects and their orbits with their track
// blocks, or the measured positions), nothing of it shown.
#include "ChartProject.h"
#include "FuzzSupport.h"
#include "OwnFolder.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < 3) {
        const std::size_t cut = text.find("\n%%\n", start);
        if (cut == std::string::npos) {
            break;
        }
        parts.push_back(text.substr(start, cut - start));
        start = cut + 4;
    }
    parts.push_back(text.substr(std::min(start, text.size())));
    parts.resize(4);

    std::error_code ec;
    std::filesystem::create_directories(fuzz::Folder() + "/Search/FUZZ", ec);
    const std::string project = fuzz::Write("Search/FUZZ/FUZZ.qpx", parts[0]);
    const std::string identify = fuzz::Write("Search/FUZZ/identify.txt", parts[1]);
    const std::string obs = fuzz::Write("Search/FUZZ/obs.txt", parts[3]);

    ChartProjectValues values;
    ReadChartProjectValues(project, values);
    const std::string dir = FolderOf(project);
    int objects = 0;
    for (const std::string& name : ReadIdentifyNames(identify)) {
        if (!own_folder::IsPlainName(name) || ++objects > 4) {
            continue;
        }
        const std::string folder = "Object/" + name;
        // A name the file system cannot hold (too long) has no folder: the
        // reader below then finds no orbit, as it would for a user.
        if (!std::filesystem::create_directories(fuzz::Folder() + "/" + folder, ec) || ec) {
            continue;
        }
        fuzz::Write(folder + "/orbit.txt", parts[2]);
        tagORBIT orbit;
        std::string block;
        if (ReadOrbitFile(dir + "../../Object/" + name + "/orbit.txt", orbit)) {
            OrbitTrackBlock(orbit, name, "JQ", nullptr, values.obsStartJd, values.obsEndJd, block);
        }
        std::filesystem::remove_all(fuzz::Folder() + "/" + folder, ec);
    }
    std::string observations;
    std::string block;
    if (ReadTextFile(obs, observations)) {
        ObservedObjectsText(observations, values.id, values.obsStartJd, values.obsEndJd, block);
        ReadObjectObservations(obs, "K25T00A", block);
    }
    return 0;
}
