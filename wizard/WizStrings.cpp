// The string table of qpxwiz. The pages also show texts of qpxdbt and
// qpxd01; those the step dialogs of the first part do not carry yet are
// kept here under the same ids (the chain finds one text per id).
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
    // Texts of the first-search, second-search and astrometry dialogs.
    {IDS_WIZ_NO_SHIFT, "シフト量が設定されていません。"},
    {IDS_WIZ_LARGE_THRESHOLD, "しきい値が%d以上の値です。探索処理を実行しますか?"},
    {IDS_WIZ_BAD_SCOPE, "範囲は1以上%d以下の値を指定してください。"},
    {IDS_WIZ_LOW_THRESHOLD, "しきい値がスカイ標準偏差の3倍より小さな値です。探索処理を実行しますか？"},
    {IDS_WIZ_LARGE_MOTION, "モーションが %d分角(%d度) より大きな値です。探索処理を実行しますか？"},
    {IDS_WIZ_FIRST_LOADING, "1次探索(ﾏｽｸ処理済み画像ﾌｧｲﾙ読み込み)"},
    {IDS_WIZ_FIRST_CURRENT, "処理中探索："},
    {IDS_WIZ_FIRST_ALL, "全探索："},
    {IDS_WIZ_SECOND_LOADING, "2次探索(ﾏｽｸ処理済み画像ﾌｧｲﾙ読み込み)"},
    {IDS_WIZ_SECOND_CURRENT, "処理中探索"},
    {IDS_WIZ_SECOND_ALL, "全探索"},
    {IDS_WIZ_OBS_EXISTS, "観測値ファイル %s が存在します。上書きしますか？"},
    {IDS_WIZ_BAD_OFFSET, "観測時刻オフセットには、%.1f以上%.1f以下の値を入力してください。"},
};
const CStringTableRegistration registration(kWizStrings);

}  // namespace
