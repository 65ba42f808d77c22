// The string table of qpxdbt.
#include "DbtResource.h"
#include "StringTable.h"

namespace {

// Many of these texts are printf formats, and no compiler check ties them to the arguments given
// to stepdlg::Message. A changed wording must keep the number, type and order of the conversions:
// IDS_DBT_DARK_FLAT_DONE reads an int and then a string, and exchanging %d and %s there would read
// a number as a pointer. Texts that end up in a format call also need a literal percent sign
// written as %%.
const StringTableEntry kDbtStrings[] = {
    {IDS_DBT_DARK_SIZE, "ダークファイルの画像サイズと異なります。\r\n%s"},
    {IDS_DBT_FLAT_SIZE, "フラットファイルの画像サイズと異なります。\r\n%s"},
    {IDS_DBT_DARK_EXPOSURE, "ダークファイルの露出時間と異なります。\r\n%s\r\n処理を続行しますか？"},
    {IDS_DBT_NO_TIME, "画像ファイルに撮影時刻が設定されていません。\r\n%s"},
    {IDS_DBT_FILES_EXIST, "以下のファイルがすでに存在します。\n%s\n上書きしますか？"},
    {IDS_DBT_COUNT, "[ %d枚 ]"},
    {IDS_DBT_SHOW_PANE, "<< 表示(&V)"},
    {IDS_DBT_HIDE_PANE, ">> 非表示(&V)"},
    {IDS_DBT_DESKTOP, "ﾃﾞｽｸﾄｯﾌﾟ"},
    {IDS_DBT_IMAGE_FOLDER, "画像ﾌｧｲﾙのﾌｫﾙﾀﾞを選択してください。"},
    {IDS_DBT_SAVE_FOLDER, "保存先のﾌｫﾙﾀﾞを選択してください。"},
    {IDS_DBT_NO_REFERENCE, "マウスをドラッグして、基準点を指定してください。"},
    {IDS_DBT_NO_SKY_RECT, "マウスをドラッグして、範囲を指定してください。"},
    {IDS_DBT_DELETE_SELECTED, "選択したファイルを一覧から削除します。"},
    {IDS_DBT_DELETE_ALL, "全てのファイルを一覧から削除します。"},
    {IDS_DBT_BAD_SEARCH_BOX, "探索範囲は%d以上%d以下の値を指定してください。"},
    {IDS_DBT_LARGE_K, "スカイの標準偏差の%.0f倍以上です。計算しますか？"},
    {IDS_DBT_DARK_FLAT_DONE,
     "ダーク／フラット処理が終了しました。\n%d枚の画像を処理して、イメージフォルダ(%s)に画像ファイルを出力しました。"},
    {IDS_DBT_POSITION_DONE, "位置合わせの処理が終了しました。\n%d枚の画像を処理しました。"},
    {IDS_DBT_SKY_DONE,
     "スカイレベル調整の処理が終了しました。\n%d枚の画像を処理して、イメージフォルダ(%s)の画像ファイルを更新しました。"},
    {IDS_DBT_MASK_DONE,
     "マスク処理が終了しました。\n%d枚の画像を処理して、マスク済みフォルダ(%s)にマスク処理済み画像ファイルを出力しました。"},
    {IDS_DBT_TOO_FEW, "対象ファイルリストには、4枚以上の画像を指定してください。"},
    {IDS_DBT_LONG_SPAN,
     "観測時間が12時間以上です。対象ファイルリストに別の画像が含まれている可能性がありますが、処理を続行しますか？"},
    {IDS_DBT_MASK_WITHOUT,
     "マスクパターンが作成されていません。マスクパターンを作成して、マスク処理を開始します(画像枚数：%d枚)。"},
    {IDS_DBT_MASK_AGAIN, "マスクパターンが作成されています。マスクパターンを再作成しますか？"},
    {IDS_DBT_MID_TIME, " %04d/%02d/%08.5f UT"},
    {IDS_DBT_EXPOSURE, " %.0f 秒"},
    {IDS_DBT_MASK_WITH, "マスク処理を開始します(画像枚数：%d枚)。"},
    {IDS_DBT_DARK_FLAT, "ダーク／フラット補正"},
    {IDS_DBT_DARK_FLAT_IMAGE, "ダーク／フラット補正 (%d/%d)"},
    {IDS_DBT_POSITION, "位置合わせ"},
    {IDS_DBT_SKY_LOADING, "スカイレベル調整(画像ファイル読み込み)"},
    {IDS_DBT_MASK_LOADING, "マスクパターン処理(画像ファイル読み込み)"},
    {IDS_DBT_MASK, "マスクパターン処理"},
    {IDS_DBT_SKY, "スカイレベル調整"},
    {IDS_DBT_NO_STAR, "基準星の位置が検索できません。"},
    {IDS_DBT_NO_SKY, "スカイ範囲が検索できません。"},
    {IDS_DBT_PIXELS, "ﾋﾟｸｾﾙ"},
    {IDS_DBT_DONE_BEFORE,
     "ダーク／フラット補正は処理済みです。処理を続行しますか？\n再実行後、画像マッチングからマスクパターン処理までもう一度実行してください。"},
    {IDS_DBT_BAD_CELL, "分割サイズは%dピクセル以上、%dピクセル以下の値を指定してください。"},
    {IDS_DBT_NO_IMAGES, "探索IDファイルに画像が登録されていません。"},
    {IDS_DBT_CANNOT_READ, "画像ファイルが読み込めません。\r\n%s"},
    {IDS_DBT_BAD_THRESHOLD, "しきい値には%d以上%d以下の値を入力してください。"},
};

// Nothing refers to this object by name; constructing it with the table is its whole use. It is
// built during static initialization, whose order between source files is not fixed, so a static
// object elsewhere should not count on these texts being there already.
const CStringTableRegistration kRegistration(kDbtStrings);

}  // namespace
