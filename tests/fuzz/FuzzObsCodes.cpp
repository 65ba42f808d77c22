// An observatory-code list (obscode.txt in the Minor Planet Center's
// columns): read, the job's own site set as code 247, and some codes looked
// up and placed as an observer at a time.
#include "AstroTime.h"
#include "CObsCodeTable.h"
#include "FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Write("obscode.txt", data, size);
    CObsCodeTable table;
    if (!table.LoadObsCodes(path.c_str())) {
        return 0;
    }
    table.SetOwnSite(tagSITE{-35.25, 220.5, 1200.0});
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& code : {std::string("247"), std::string("XXX"), std::string("500"), text.substr(0, 3)}) {
        if (const tagOBSCODE* record = table.FindObsCode(code.c_str())) {
            double vector[3];
            CObsCodeTable::SiteVector(*record, 2460000.5, vector);
        }
        tagATIME t{};
        SetATimeJd(2460000.5, 0.0, nullptr, &t);
        table.SetObserver(t, code.c_str(), 2460000.5);
    }
    return 0;
}
