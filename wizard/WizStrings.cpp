// The string table of qpxwiz. The pages also show texts of qpxdbt and
// qpxd01 under those libraries' ids; the program loads every library, so
// the chain finds them there (each text is kept once).
#include "StringTable.h"
#include "WizResource.h"

namespace {

const StringTableEntry kWizStrings[] = {
    {IDS_WIZ_DONE, "済"},
    {IDS_WIZ_CURRENT, "◆"},
    {IDS_WIZ_STEP0 + 0, "画像ﾏｯﾁﾝｸﾞ"},
    {IDS_WIZ_STEP0 + 1, "位置合わせ"},
    {IDS_WIZ_STEP0 + 2, "ｽｶｲﾚﾍﾞﾙ調整"},
    {IDS_WIZ_STEP0 + 3, "ﾏｽｸﾊﾟﾀｰﾝ処理"},
    {IDS_WIZ_STEP0 + 4, "1次探索"},
    {IDS_WIZ_STEP0 + 5, "2次探索"},
    {IDS_WIZ_STEP0 + 6, "精測"},
    {IDS_WIZ_ELAPSED_HMS, "%d時間%d分%d秒"},
    {IDS_WIZ_ELAPSED_MS, "%d分%d秒"},
    {IDS_WIZ_ELAPSED_S, "%d秒"},
    {IDS_WIZ_COMPLETED, "処理が完了しました。"},
    {IDS_WIZ_ABORTED, "処理を中断しました。"},
    {IDS_WIZ_QUERY_CANCEL, "探索ウィザードを中止しますか？"},
    {IDS_WIZ_FINISH, "完了(&X)"},
    {IDS_WIZ_CLOSE, "閉じる(&X)"},
    {IDS_WIZ_SELECT_STEP, "実行する処理を選択してください。"},
    {IDS_WIZ_NOT_FROM_START, "完了していない処理があります。先頭から連続して実行できるように選択してください。"},
    {IDS_WIZ_NOT_CONTIGUOUS, "選択した処理が連続していません。処理が連続するように選択してください。"},
    {IDS_WIZ_TITLE_COMPLETED, "処理完了"},
    {IDS_WIZ_TITLE_ABORTED, "処理中断"},
};
const CStringTableRegistration registration(kWizStrings);

}  // namespace
