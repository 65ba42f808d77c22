// An element file of known comets or minor planets (records of 417 bytes):
// the chart program's filter of the minor planets near the field, the check
// and parse of every record, the lookup of an object and the editor's
// reading of its records; then the chart engine loading it as its comet and
// minor-planet files and answering for the first objects.
#include "CQuorvane.h"
#include "ElementFiles.h"
#include "FuzzSupport.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Write("qcxmpl.eld", data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    int cancelled = 0;
    std::vector<std::string> rejected;
    FilterKnownMinorPlanets(nullptr, path, fuzz::Folder() + "/filtered.eld", 2460963.5, 2460963.62, 30.0,
                            FilterCentre{149.7, 13.5}, 180.0, &cancelled, &rejected);

    std::string identifier;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ElementRecordFault(line);
        tagORBIT orbit;
        ParseElementRecord(orbit, line);
        if (identifier.empty()) {
            identifier = ElementRecordIdentifier(line);
        }
        ElementRecordName(line);
    }
    CElementLookup lookup;
    lookup.SetFile(path);
    if (lookup.FindRecord(identifier, 2460963.5)) {
        std::string field;
        for (int n = 0; n < 20; ++n) {
            lookup.GetField(n, field);
        }
    }
    ReadObjectRecords(path, 0);
    ReadObjectRecords(path, kElementRecordBytes);

    static std::unique_ptr<CQuorvane> engine = [] {
        auto e = std::make_unique<CQuorvane>();
        e->SetClock([] { return 2460963.5; });
        e->Execute("Initialize Ombrelar");
        return e;
    }();
    engine->Execute("Solar.Comet.File = \"" + path + "\"; Solar.MinorPlanet.File = \"" + path + "\"");
    for (const char* kind : {"Comet", "MinorPlanet"}) {
        engine->Execute(std::string("? Solar.") + kind + ".Count");
        for (int n = 1; n <= 3; ++n) {
            const std::string object = std::string("? Solar.") + kind + ".No" + std::to_string(n);
            engine->Execute(object + ".ID");
            engine->Execute(object + ".Name");
            engine->Execute(object + ".Element.Ptr");
        }
    }
    engine->Execute("Solar.Comet.File = \"\"; Solar.MinorPlanet.File = \"\"");
    return 0;
}
