// The string table of the orbit determination and identification library;
// it joins the chain when the library is loaded.
#include "IdentifyResource.h"
#include "StringTable.h"

namespace {

const StringTableEntry kIdentifyStrings[] = {
    {IDS_IDENTIFY_CODE_FILE_FAILED, "観測地コードファイル %s の読み込みに失敗しました。"},
    {IDS_IDENTIFY_OBS_FILE_FAILED, "観測値ファイル %s の読み込みに失敗しました。"},
    {IDS_IDENTIFY_NO_OBS_FILE, "2つ以上の観測値ファイルを指定してください。"},
    {IDS_IDENTIFY_PROGRESS, "軌道決定／同定"},
    {IDS_IDENTIFY_MANY_COMBINATIONS,
     "天体の組み合わせが %s 通りあり、処理に長い時間がかかります。\n実行しますか？"},
};

const CStringTableRegistration kRegistration(kIdentifyStrings);

}  // namespace
