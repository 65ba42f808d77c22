// A file of two-line element sets, read as the satellite plug-in reads it,
// and every satellite read placed on the sky at three times.
#include "AstroTime.h"
#include "CDataSatellite.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Write("sats.tle", data, size);
    CDataSatellite satellites;
    if (!satellites.ReadTLE(CString(path))) {
        return 0;
    }
    const tagSITE site{35.0, 139.5, 50.0};
    for (const double jd : {2451545.0, 2460000.5, 2470000.25}) {
        tagATIME t{};
        SetATimeJd(jd, 0.0, &site, &t);
        for (int i = 0; i < satellites.GetCount() && i < 16; ++i) {
            tagAD ad{};
            satellites.GetAd(&t, i, &ad);
            tagXYZFXP fx{};
            satellites.GetXyz(&t, i, &fx);
            satellites.GetNumber(i);
            satellites.GetName(i);
        }
    }
    int index = 0;
    satellites.GetIndexNo(25544, &index);
    satellites.GetIndexNo(CString("NO1"), &index);
    return 0;
}
