// A project's result.txt: arbitrary bytes read as both result lists, then
// result_pos.txt written for them over a small image list.
#include "CZelFile.h"
#include "FuzzSupport.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = fuzz::Folder() + "/Search/FUZZ";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    fuzz::Write("Search/FUZZ/result.txt", data, size);
    CZelFile project;
    project.m_Path = CString(folder + "/FUZZ.qpx");
    project.m_Param.m_ID = "FUZZ";
    for (int i = 0; i < 3; ++i) {
        CZelImageItem image;
        image.m_FileName.Format("img%d.fts", i);
        image.m_Jd = 2451000.5 + 0.01 * i;
        project.m_Image.Add(image);
    }
    project.ReadResult();
    project.WriteResultPos();
    return 0;
}
