// A TLE file that is a FIFO or a device is refused at once.
#include "CDataSatellite.h"
#include "SpecialFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TleSpecialFileTest, AFifoOrADeviceIsNoTleFile)
{
    TempDir dir;
    const std::string path = dir.file("sats.tle");
    for (const special_files::Kind kind : {special_files::Kind::kFifo, special_files::Kind::kZeroLink}) {
        ASSERT_TRUE(special_files::Plant(path, kind));
        ASSERT_TRUE(special_files::EndsWithin([&] {
            CDataSatellite data;
            data.ReadTLE(CString(path));
        })) << special_files::Name(kind);
        CDataSatellite data;
        EXPECT_EQ(data.ReadTLE(CString(path)), 0) << special_files::Name(kind);
        EXPECT_EQ(data.GetCount(), 0);
    }
}

}  // namespace
