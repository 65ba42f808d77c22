// A TLE file that is a FIFO or a device is refused at once.
#include "CDataSatellite.h"
#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TleNonRegularFileTest, AFifoOrADeviceIsNoTleFile)
{
    TempDir dir;
    const std::string path = dir.file("sats.tle");
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        ASSERT_TRUE(non_regular_files::EndsWithin([&] {
            CDataSatellite data;
            data.ReadTLE(CString(path));
        })) << non_regular_files::Name(kind);
        CDataSatellite data;
        EXPECT_EQ(data.ReadTLE(CString(path)), 0) << non_regular_files::Name(kind);
        EXPECT_EQ(data.GetCount(), 0);
    }
}

}  // namespace
