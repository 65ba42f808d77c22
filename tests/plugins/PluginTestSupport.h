// Helpers of the plug-ins' tests: a data folder of the test's own for the
// engine's file search, and element-set text.
#pragma once

#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// Points $XDG_DATA_HOME at a fresh folder for the test's life, so the
// engine's search finds the test's files and no user's.
class ScopedDataHome {
public:
    ScopedDataHome()
    {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            old_ = old;
            hadOld_ = true;
        }
        ::setenv("XDG_DATA_HOME", dir_.path().string().c_str(), 1);
        std::filesystem::create_directories(Folder());
    }
    ~ScopedDataHome()
    {
        if (hadOld_) {
            ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    // The engine's data folder.
    std::string Folder() const { return dir_.file("Quenwick/Quorvane"); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = Folder() + "/" + name;
        TempDir::WriteBytes(path, text);
        return path;
    }

private:
    TempDir dir_;
    std::string old_;
    bool hadOld_ = false;
};

// Five real element sets (from the verification file that ships with
// python3-sgp4) with names.
inline std::string FiveSatellites()
{
    return "DELTA 1 DEB\n"
           "1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985\n"
           "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774\n"
           "VANGUARD 1\n"
           "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753\n"
           "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667\n"
           "MOLNIYA 2-14\n"
           "1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813\n"
           "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656\n"
           "COSMOS 1\n"
           "1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836\n"
           "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550\n"
           "COSMOS 2\n"
           "1 29238U 06022G   06177.28732010  .00002546  00000-0  18290-3 0   560\n"
           "2 29238  51.5595 213.7903 0202579  95.2503 267.9010 15.73823839  1061\n";
}
