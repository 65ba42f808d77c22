// The shipped code list with the job's site of the orbit-trial fixtures as
// code 247. Included inside a test's anonymous namespace after
// OrbitTrialFixtures.inc, whose site it takes.
#pragma once

inline const CObsCodeTable& TrialCodes()
{
    static CObsCodeTable* table = [] {
        auto* t = new CObsCodeTable;
        EXPECT_EQ(t->LoadObsCodes(VK_OBSCODE_FILE), 1);
        t->SetOwnSite(tagSITE{kTrialJobLatitude, kTrialJobLongitude, kTrialJobHeight});
        return t;
    }();
    return *table;
}
