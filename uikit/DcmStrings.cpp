// The string table of qpxdcm, in the chain of string tables from the moment
// the library is loaded.
#include "DcmResource.h"
#include "StringTable.h"

namespace {

const StringTableEntry kStrings[] = {
    {IDS_REMAINING_UNDER_1_MINUTE, "残り1分未満"},
    {IDS_REMAINING_OVER_10_HOURS, "残り10時間以上"},
    {IDS_REMAINING_HOURS_MINUTES, "残り%d時間%d分"},
    {IDS_REMAINING_MINUTES, "残り%d分"},
    {IDS_REMAINING_UNDER_30_SECONDS, "残り30秒未満"},
    {IDS_CONFIRM_ABORT, "処理を中断しますか？"},
    {IDS_REMAINING_UNKNOWN, "残り時間 ----"},
    {IDS_PYM_MAKING_UNDO, "UNDOバッファ作成中..."},
    {IDS_PYM_PREPARING, "前処理中..."},
    {IDS_PYM_NO_MEMORY, "メモリが不足しています。(pymdcm)"},
    {IDS_PARAM_SECTION_GENERAL, "General"},
    {IDS_PARAM_FILE_ID, "FileId"},
    {IDS_PARAM_FILE_VERSION, "FileVersion"},
    {IDS_PARAM_FILE_OWNER, "FileOwner"},
    {IDS_CREATE_NEW_TITLE_EXISTS, "既に指定されたタイトルのウィンドウが存在します。"},
    {IDS_CREATE_NEW_SIZE_NOT_POSITIVE, "サイズの幅および高さには、ともに０より大きな値を入力してください。"},
    {IDS_NEW_IMAGE_TITLE_EXISTS, "タイトルが重複しています"},
    {IDS_NEW_IMAGE_SIZE_NOT_POSITIVE, "０より大きい値を指定してください。"},
    // The check and the spin allow 0 to 3000, and the text says so.
    {IDS_MATCHING_MAX_GAP_RANGE, "0から3000までの値を設定してください。"},
    {IDS_GRAPH2D_CAPTURE, "2Dｸﾞﾗﾌ ｷｬﾌﾟﾁｬ"},
    {IDS_GRAPH2D_CAMERA, "(2Dグラフ)"},
    {IDS_ZEL_HEADER_SHIFT, "番号   シフト量       座標    ピーク値"},
    {IDS_ZEL_HEADER_EXTENT, "広がり"},
    {IDS_ZEL_HEADER_MOTION, "番号   モーション     座標    ピーク値"},
    {IDS_PREVIEW_RESTORING, "プレビュー解除準備中..."},
};

const CStringTableRegistration registration(kStrings);

}  // namespace
