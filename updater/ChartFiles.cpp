#include "ChartFiles.h"

#include "DataFolder.h"

#include <strings.h>

CString GetChartDataFolder()
{
    return GetUserDataFolder(kChartProgramName);
}

CString FindChartFile(const char* name)
{
    return FindProgramDataFile(kChartProgramName, name);
}

const char* KnownElementFileName(const char* name)
{
    if (!name) {
        return nullptr;
    }
    for (const char* known : {kCometElementFile, kMinorPlanetElementFile}) {
        if (::strcasecmp(name, known) == 0) {
            return known;
        }
    }
    return nullptr;
}
