// FITS header cards as the image base reads them: arbitrary bytes cut into
// 80-character cards, then every typed value and date the header gives.
#include "CFitsHeader.h"
#include "FuzzSupport.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFitsHeader header;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t pos = 0; pos < bytes.size(); pos += 80) {
        header.Add(bytes.substr(pos, 80).c_str());
    }
    CString text;
    int i = 0;
    double d = 0.0;
    for (const char* key : {"DATE-OBS", "TIME-OBS", "EXPTIME", "EXPOSURE", "JD", "MJD-OBS", "BSCALE", "OBJECT"}) {
        header.GetHeaderString(key, text);
        header.GetHeaderInt(key, &i);
        header.GetHeaderDouble(key, &d);
        header.Find(key);
    }
    FITSDATETIME when {};
    double jd = 0.0;
    header.GetDateTime(&when);
    header.GetDateTime(&jd);
    header.GetMidDateTime(&when);
    header.GetMidDateTime(&jd);
    header.GetDateTimeByLst(&when);
    header.GetMidDateTimeByLst(&when);
    header.GetExposureTime(&d);
    if (std::isfinite(jd)) {
        CFitsHeader::JdToDateTime(jd);
        CFitsHeader::AddSeconds(when, d);
    }
    return 0;
}
