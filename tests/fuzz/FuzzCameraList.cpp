// The camera list of the field-of-view calculator (PYMCCD.TXT), read line
// by line.
#include "CCcdlist.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Write("PYMCCD.TXT", data, size);
    CCcdlist list(path.c_str());
    if (!list.Open()) {
        return 0;
    }
    volatile double sum = 0.0;
    while (list.ReadNext()) {
        sum = sum + list.GetChipW() + list.GetPixelH() + list.GetBinning();
    }
    list.Close();
    return 0;
}
