// The string table of qpxd01.
#include "D01Resource.h"
#include "StringTable.h"

namespace {

// Each entry pairs a string id with its text. Texts holding conversions serve as printf formats,
// so arguments must match in type and order: IDS_D01_SEARCH_SPAN takes int, int, double, int,
// double, double, and IDS_D01_ASTROMETRY_DONE takes the count before the file name. Changing a
// conversion here means changing the code that fills it in. Some limits are written out in the
// words, such as 0.1 to 20.0 for the maximum residual, while the height and time offset limits are
// filled in by the caller.
const StringTableEntry kD01Strings[] = {
    {IDS_D01_DARK_SIZE, "指定したダークファイルが元画像とサイズが異なります。"},
    {IDS_D01_FLAT_SIZE, "指定したフラットファイルが元画像とサイズが異なります。"},
    {IDS_D01_PREPARING, "前処理中..."},
    {IDS_D01_NO_DIRECTORY, "ディレクトリが存在しません。\r\n%s\r\n作成しますか？"},
    {IDS_D01_CANNOT_MAKE_DIRECTORY, "ディレクトリが作成できません。\r\n%s"},
    {IDS_D01_PROJECT_EXISTS, "同じ名前のファイルが存在します。\r\n%s\r\n処理結果を削除して新規作成しますか？"},
    {IDS_D01_DESKTOP, "ﾃﾞｽｸﾄｯﾌﾟ"},
    {IDS_D01_SELECT_FOLDER, "ﾌｫﾙﾀﾞを選択してください。"},
    {IDS_D01_SEARCH_SPAN, " %04d/%02d/%08.5f - %02d/%08.5f ( %.1f分間 )"},
    {IDS_D01_BAD_ARC, "時間間隔には、1分以上で観測時間より短い時間を入力してください。"},
    {IDS_D01_NO_OBJECTS, "天体が検出されていません。"},
    {IDS_D01_ASTROMETRY_DONE, "精測の処理が終了しました。\n%d個の位置を計算して、%s を更新しました。"},
    {IDS_D01_OBS_EXISTS, "観測値ファイル %s が存在します。上書きしますか？"},
    {IDS_D01_BAD_OFFSET, "観測時刻オフセットには、%.1f以上%.1f以下の値を入力してください。"},
    {IDS_D01_DONE, "済"},
    {IDS_D01_NOT_DONE, "未"},
    {IDS_D01_STAR_DETECTION, "星像検出中..."},
    {IDS_D01_MATCHING, "画像マッチング中..."},
    {IDS_D01_PAIRING, "恒星ペアリング中..."},
    {IDS_D01_NO_STAR_LIST, "観測値ファイル %s は存在しません。"},
    {IDS_D01_BAD_LONGITUDE, "経度の入力値が不正です。"},
    {IDS_D01_BAD_LATITUDE, "緯度の入力値が不正です。"},
    {IDS_D01_BAD_RA, "赤経の入力値が不正です。"},
    {IDS_D01_BAD_DEC, "赤緯の入力値が不正です。"},
    {IDS_D01_BAD_FIELD, "角度には正の値を入力してください。"},
    {IDS_D01_FIELD_TOO_LARGE, "視野角が大きすぎます。"},
    {IDS_D01_BAD_HEIGHT, "標高には%d以上%d以下の値を入力してください。"},
    {IDS_D01_DISCARD_MATCHING, "画像マッチングの結果を破棄します。"},
    {IDS_D01_NO_ID, "探索IDを入力してください。"},
    {IDS_D01_BAD_OBS_CODE, "登録された天文台コード、またはXXX(未登録)を入力してください。"},
    {IDS_D01_BAD_PERSONAL_CODE, "英大字2～3文字で、パーソナルコードを入力してください。"},
    {IDS_D01_MATCHING_DONE, "画像マッチングが終了しました。"},
    {IDS_D01_MATCHING_LOADING, "画像マッチング処理(画像読み込み)"},
    {IDS_D01_NO_ROOT, "探索プロジェクトフォルダが正しく設定されていません。探索設定ダイアログで設定してください。"},
    {IDS_D01_ROOT_CHANGED, "探索プロジェクトフォルダが変更されました。探索IDファイル %s を閉じますか？"},
    {IDS_D01_NO_OBS_NAME, "天文台名称を入力してください。"},
    {IDS_D01_NO_LONGITUDE, "経度を入力してください。"},
    {IDS_D01_NO_LATITUDE, "緯度を入力してください。"},
    {IDS_D01_NO_OBSERVER, "観測者を入力してください。"},
    {IDS_D01_NO_TELESCOPE, "望遠鏡を入力してください。"},
    {IDS_D01_NO_CONTACT_NAME, "連絡先氏名を入力してください。"},
    {IDS_D01_NO_CONTACT_ADDRESS, "連絡先住所を入力してください。"},
    {IDS_D01_NO_MAIL, "メールアドレスを入力してください。"},
    {IDS_D01_BAD_MAX_RESIDUAL, "最大残差には、0.1以上20.0以下の値を入力してください。"},
    {IDS_D01_BAD_ID, "探索IDには半角英数字を続けて入力してください。"},
    {IDS_D01_BAD_OBS_NAME, "天文台名称には半角英数字を入力してください。"},
    {IDS_D01_BAD_TELESCOPE, "望遠鏡には半角英数字を入力してください。"},
    {IDS_D01_BAD_OBSERVER, "観測者には半角英数字を入力してください。"},
    {IDS_D01_BAD_MEASURER, "測定者には半角英数字を入力してください。"},
    {IDS_D01_BAD_CONTACT_NAME, "連絡先氏名には半角英数字を入力してください。"},
    {IDS_D01_BAD_CONTACT_ADDRESS, "連絡先住所には半角英数字を入力してください。"},
    {IDS_D01_BAD_MAIL, "連絡先メールアドレスには半角英数字とアットマーク(@)を入力してください。"},
};

// Constructing this namespace-scope object during static initialization hands the table over; no
// function here has to be called for it. The table must stay above it, because the constructor
// argument names it. Both have internal linkage, so a linker taking this object from a static
// library may drop it when nothing else refers to it.
const CStringTableRegistration kRegistration(kD01Strings);

}  // namespace
