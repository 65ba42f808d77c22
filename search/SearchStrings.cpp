// The search engine's string table; it joins the chain when the library is
// loaded.
#include "SearchResource.h"
#include "StringTable.h"

namespace {

const StringTableEntry kSearchStrings[] = {
    {IDS_USNO_INSERT_DISC, "USNO-A2.0 disk#%d をドライブ%sにセットしてください。"},
};

const CStringTableRegistration kRegistration(kSearchStrings);

}  // namespace
