// Feeds arbitrary text to the chart engine's Execute: every input must give
// a reply and leave a usable engine, never crash, hang or touch memory it
// does not own. The engine lives across inputs, so states that earlier
// inputs built are fuzzed too; now and then the whole state is written out
// as a script, which walks every row of the registry.
#include "CQuorvane.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::unique_ptr<CQuorvane> engine = [] {
        auto e = std::make_unique<CQuorvane>();
        e->SetClock([] { return 2460000.3; });
        e->Execute("Initialize Ombrelar");
        return e;
    }();
    static unsigned count = 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine->Execute(text);
    engine->DeliverEvents();
    if (++count % 256 == 0) {
        engine->SaveScript();
        engine->Execute("Initialize Ombrelar");
    }
    return 0;
}
