// Observation lines (obs.txt of a search): the file read as the orbit
// determination reads it, against the shipped observatory-code list with a
// site of its own for code 247, and the observations sorted; each line also
// parsed on its own.
#include "CMPCObs.h"
#include "CObsCodeTable.h"
#include "FuzzSupport.h"

#include <cstdlib>
#include <string>

#ifndef VK_OBSCODE_FILE
#error "VK_OBSCODE_FILE names the shipped observatory-code list"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const CObsCodeTable* codes = [] {
        auto* table = new CObsCodeTable;
        if (!table->LoadObsCodes(VK_OBSCODE_FILE)) {
            std::abort();
        }
        table->SetOwnSite(tagSITE{35.0, 139.5, 50.0});
        return table;
    }();
    const std::string path = fuzz::Write("obs.txt", data, size);
    CMPCObsArray observations;
    CString error;
    if (ReadObservationFile(observations, path.c_str(), *codes, &error) > 0) {
        SortObservations(observations);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        CMPCObs record;
        ParseMpcLine(record, text.substr(start, end - start).c_str(), *codes, &error);
        start = end + 1;
    }
    return 0;
}
