// The search engine's string table; it joins the chain when the library is
// loaded.
#include "SearchResource.h"
#include "StringTable.h"

namespace {

const StringTableEntry kSearchStrings[] = {
    {IDS_MATCHING_CONVERT, "画像マッチング処理(画像データ変換)"},
    {IDS_MATCHING, "画像マッチング処理"},
    {IDS_MATCHING_BAR_CURRENT, "処理中："},
    {IDS_MATCHING_BAR_ALL, "全処理："},
    {IDS_MATCHING_NO_STARS, "恒星データが読み込めません。"},
    {IDS_MATCHING_STOPPED, "画像マッチング処理を中断しました。"},
    {IDS_MATCHING_FAILED, "画像マッチングが失敗しました。中心座標と視野角、極限等級、除外する輝星を変更して、再実行してください。"},
    {IDS_ZEL_CANNOT_READ_IMAGE, "画像ファイルが読み込めません。"},
    {IDS_ZEL_DISK_SHORT, "%sドライブの空き容量が %sKB 不足しています。"},
    {IDS_USNO_INSERT_DISC, "USNO-A2.0 disk#%d をドライブ%sにセットしてください。"},
    {IDS_ZEL_INVALID_ID,
     "プロジェクトID「%s」は使えません。\nIDは1～8文字の半角文字で、空白と / \\ : * ? \" < > | - [ ] を含まず、"
     "「.」や「..」でないものにしてください。"},
    {IDS_ZEL_INVALID_FILE_NAME,
     "画像ファイル名「%s」は使えません。\nファイル名は空でなく、/ \\ : * ? \" < > | と制御文字を含まず、"
     "「.」や「..」でないものにしてください。"},
};

const CStringTableRegistration kRegistration(kSearchStrings);

}  // namespace
