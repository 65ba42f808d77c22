// Opening a search project: arbitrary bytes as the project file, read and
// checked as Open does; then the defaults worked out from what was read,
// and a save (into the fuzzing folder).
#include "CZelFile.h"
#include "FuzzSupport.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = fuzz::Folder() + "/Search/FUZZ";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = folder + "/FUZZ.qpx";
    fuzz::Write("Search/FUZZ/FUZZ.qpx", data, size);
    CZelFile project;
    if (!project.Open(CString(path))) {
        return 0;
    }
    project.m_Param.IsValidFile();
    project.CalcAstrometryArc();
    project.CalcStep();
    project.CalcRejectScope(project.CalcStep());
    project.CalcScope();
    project.CalcRejectExtent();
    project.CalcMaskValue(3.0);
    project.CalcThreshold(3.0);
    double ra = 0.0;
    double dec = 0.0;
    project.m_Param.ShiftToMotion(CSize(10, -5), &ra, &dec);
    project.Update(1);
    return 0;
}
