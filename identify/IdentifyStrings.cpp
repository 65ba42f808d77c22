// The string table of the orbit determination and identification library;
// it joins the chain when the library is loaded.
#include "IdentifyResource.h"
#include "StringTable.h"

namespace {

// Supplies the Japanese messages for the IDS_ ids of the library; the dialog and control ids have
// no entry here. Code such as CIdentifySave::Tell loads a text by its id and uses it as a
// printf-style format, so the number, order and types of the placeholders are a contract with the
// caller that the compiler does not check here. Tell passes two strings, the path and then the
// system's error text, which fill the two %s of the not-saved and not-finished messages. The
// out-of-range declination takes its sign as a separate %c, because %d alone would print -0
// degrees as 0.
const StringTableEntry kIdentifyStrings[] = {
    {IDS_IDENTIFY_ASK_CHECKER, "小惑星チェッカーを実行します。"},
    {IDS_IDENTIFY_CHECKER_FAILED, "小惑星チェッカーにアクセスできません。"},
    {IDS_IDENTIFY_UNNAMED_ROW, "天体名の設定されていない行があります。"},
    {IDS_IDENTIFY_NOTHING_TO_SAVE, "保存すべき天体がありません。"},
    {IDS_IDENTIFY_CODE_FILE_FAILED, "観測地コードファイル %s の読み込みに失敗しました。"},
    {IDS_IDENTIFY_OBS_FILE_FAILED, "観測値ファイル %s の読み込みに失敗しました。"},
    {IDS_IDENTIFY_NO_OBS_FILE, "2つ以上の観測値ファイルを指定してください。"},
    {IDS_IDENTIFY_CANNOT_MAKE_FOLDER, "ディレクトリ %s を作成できません。"},
    {IDS_IDENTIFY_CANNOT_CREATE_FILE, "ファイル %s を作成できません。"},
    {IDS_IDENTIFY_CANNOT_WRITE_FILE, "ファイル %s への書き込みに失敗しました。"},
    {IDS_IDENTIFY_SAVED, "以下の天体のデータを出力しました。"},
    {IDS_IDENTIFY_REPORT_FILE, "検出天体ファイル："},
    {IDS_IDENTIFY_PROGRESS, "軌道決定／同定"},
    {IDS_IDENTIFY_NAME_CHARACTERS, "天体名には半角英数字を続けて入力してください。"},
    {IDS_IDENTIFY_NUMBER_DIGITS, "小惑星の登録番号は、5桁で入力してください。"},
    {IDS_IDENTIFY_MANY_COMBINATIONS,
     "天体の組み合わせが %s 通りあり、処理に長い時間がかかります。\n実行しますか？"},
    {IDS_IDENTIFY_BAD_NAME, "天体名 %s は使用できません。天体名には1～15文字の半角英数字を入力してください。"},
    {IDS_IDENTIFY_NAME_TOO_LONG, "天体名 %s は観測行の符号の欄（%s文字）に収まりません。"},
    {IDS_IDENTIFY_NAME_TWICE, "天体名 %s が2つ以上の行に設定されています。"},
    {IDS_IDENTIFY_SAME_DESIGNATION, "天体名 %s と %s は観測行の符号が同じになります。"},
    {IDS_IDENTIFY_BAD_LINE,
     "天体 %s の観測行が80桁になりません。ファイルは書き込みませんでした。\n%s"},
    {IDS_IDENTIFY_CHECKER_RUNNING, "小惑星チェッカーに問い合わせています..."},
    {IDS_IDENTIFY_NO_PERSONAL_CODE,
     "パーソナルコードが指定されていないため、天体名を自動で設定できません。\nパーソナルコードは探索設定ダイアログで設定できます。天体名は「天体名/種別の編集」で入力できます。"},
    {IDS_OBS_LINE_NUMBER, "%d 行目："},
    {IDS_OBS_SHORT_LINE, "観測行が %d 桁しかありません（80 桁が必要です）。"},
    {IDS_OBS_DATE_UNREADABLE, "日付（16～32 桁目）が読めません。"},
    {IDS_OBS_NOT_A_DATE, "日付 %d %d %g はありえない日付です。"},
    {IDS_OBS_RA_UNREADABLE, "赤経（33～44 桁目）が読めません。"},
    {IDS_OBS_RA_OUT_OF_RANGE, "赤経 %d %d %g が範囲外です。"},
    {IDS_OBS_DEC_UNREADABLE, "赤緯（45～56 桁目）が読めません。"},
    {IDS_OBS_DEC_OUT_OF_RANGE, "赤緯 %c%d %d %g が範囲外です。"},
    {IDS_OBS_UNKNOWN_CODE, "観測地コード「%s」（78～80 桁目）が観測地コードファイル %s にありません。"},
    {IDS_OBS_OWN_CODE_FILE,
     "小惑星センターの観測地コード一覧を %s として置くと、プログラムのものの代わりに読み込まれます。"},
    {IDS_OBS_CANNOT_OPEN, "ファイルを開けません。"},
    {IDS_OBS_NOT_REGULAR, "通常のファイルではありません。"},
    {IDS_OBS_NO_LINE_END, "読み込めないか、行の終わりがありません。"},
    {IDS_ORBIT_TRIAL_ONLY, "※最小二乗法で改良できなかった試行軌道です。"},
    {IDS_ORBIT_ASSUMED_DISTANCE, "※最後の観測での距離を %s AU と仮定した軌道です。"},
    {IDS_ORBIT_SPREAD, "※ノイズの範囲内の軌道が30日後に最大 %s\" 離れます。"},
    {IDS_ORBIT_UNBOUNDED, "※観測が少なく、ノイズの範囲内の軌道が限られません。"},
    {IDS_ORBIT_UNBOUND_FITS_TOO, "※放物線・双曲線の軌道もノイズの範囲内で合います。"},
    {IDS_ORBIT_ELLIPSE_FITS_TOO, "※楕円軌道もノイズの範囲内で合います。"},
    {IDS_ORBIT_KEPT_BEST, "　表示は最小二乗法で最もよく合う軌道です。"},
    {IDS_ORBIT_KEPT_ROUNDEST, "　表示はその中で最も円に近い小惑星帯型の軌道です。"},
    {IDS_ORBIT_KEPT_PARABOLA, "　表示はその中の放物線軌道（彗星型）です。"},
    {IDS_ORBIT_KEPT_ASTEROID, "　表示はその中で最もよく合う小惑星型の軌道です。"},
    {IDS_IDENTIFY_NOT_SAVED,
     "同定の結果を保存できませんでした。天体のファイル、identify.txt、検出天体ファイル、探索ファイルは、"
     "どれも変更していません。\n%s\n%s"},
    {IDS_IDENTIFY_NOT_FINISHED,
     "同定の結果の保存を完了できませんでした。\n%s\n%s\n原因を取り除いてから、軌道決定/同定をもう一度開いてください。"
     "保存はそのときに完了します。"},
};

// The constructor of this object hands the table over during static initialization, so no call
// elsewhere is needed. It must stay below the table, which it takes as its argument. The order of
// static initialization across source files is not fixed, so another file's static initializer
// cannot count on these texts being registered yet.
const CStringTableRegistration kRegistration(kIdentifyStrings);

}  // namespace
