// The search engine's string table; it joins the chain when the library is
// loaded.
#include "SearchResource.h"
#include "StringTable.h"

namespace {

const StringTableEntry kSearchStrings[] = {
    {IDS_FIRST_SEARCH_PROGRESS, "1次探索(%d/%d)"},
    {IDS_FIRST_SEARCH_LIMIT, "処理できる移動天体候補の数は9999個までです。"},
    {IDS_FIRST_SEARCH_NO_MEMORY, "%d個の候補を検出し、メモリが不足しました。\n1次探索を中断します。"},
    {IDS_MATCHING_CONVERT, "画像マッチング処理(画像データ変換)"},
    {IDS_MATCHING, "画像マッチング処理"},
    {IDS_MATCHING_BAR_CURRENT, "処理中："},
    {IDS_MATCHING_BAR_ALL, "全処理："},
    {IDS_MATCHING_NO_STARS, "恒星データが読み込めません。"},
    {IDS_MATCHING_STOPPED, "画像マッチング処理を中断しました。"},
    {IDS_MATCHING_FAILED, "画像マッチングが失敗しました。中心座標と視野角、極限等級、除外する輝星を変更して、再実行してください。"},
    {IDS_SECOND_SEARCH_PROGRESS, "2次探索(%d/%d)"},
    {IDS_SECOND_SEARCH_LIMIT, "処理できる移動天体候補の数は999個までです。"},
    {IDS_SKY_ADJUST, "スカイレベル調整"},
    {IDS_SKY_ADJUST_SAVE, "スカイレベル調整(画像ファイル保存)"},
    {IDS_MASK_MEDIAN, "マスクパターン処理(中央値画像作成)"},
    {IDS_MASK_SKYFLAT, "マスクパターン処理(傾斜かぶり補正)"},
    {IDS_MASK_PATTERN, "マスクパターン処理(マスクパターン作成)"},
    {IDS_ZEL_CANNOT_READ_IMAGE, "画像ファイルが読み込めません。"},
    {IDS_ZEL_DISK_SHORT, "%sドライブの空き容量が %sKB 不足しています。"},
    {IDS_USNO_INSERT_DISC, "USNO-A2.0 disk#%d をドライブ%sにセットしてください。"},
    {IDS_ZEL_INVALID_ID,
     "プロジェクトID「%s」は使えません。\nIDは1～8文字の半角文字で、空白と / \\ : * ? \" < > | - [ ] を含まず、"
     "「.」や「..」でないものにしてください。"},
    {IDS_ZEL_INVALID_FILE_NAME,
     "画像ファイル名「%s」は使えません。\nファイル名は空でなく、/ \\ : * ? \" < > | と制御文字を含まず、"
     "「.」や「..」でないものにしてください。"},
    {IDS_ZEL_IMAGE_SIZE_DIFFERS, "画像のサイズが揃っていません。同じサイズの画像を使ってください。"},
    {IDS_ZEL_MASK_TOO_SMALL, "画像どうしの位置のずれが大きすぎて、マスク画像を作れません。"},
    {IDS_ZEL_NO_SKY_RECT, "スカイレベルを測る領域が設定されていません。"},
    {IDS_ZEL_IMAGE_MASKED, "マスク処理した画像は元の画像ファイルに保存できません。画像を読み込み直してください。"},
    {IDS_SECOND_SEARCH_BAD_SCOPE, "2次探索の探索範囲と刻みは1以上にしてください。"},
    {IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER,
     "画像が観測時刻の順に並んでいないか、同じ観測時刻の画像があるため、処理できません。\n%s\n%s\n"
     "各画像の観測時刻を確かめてから、ダーク／フラット補正をやり直してください。"
     "ダーク／フラット補正は画像を観測時刻の順に並べ直します。"},
    {IDS_ZEL_NO_TIME_SPAN, "観測時刻の異なる2枚以上の画像がないため、処理できません。"},
    {IDS_SECOND_SEARCH_NOT_MASKED,
     "%s\nこのファイルはマスクパターン処理の後で変更されています。\nマスクパターン処理からやり直してください。"},
    {IDS_FIRST_SEARCH_BAD_GRID,
     "1次探索の移動量の刻みが正しくありません。\n刻み、移動量の範囲、画素の分解能と観測時刻を確かめてください。"},
    {IDS_ZEL_JOURNAL_SET_ASIDE,
     "プロジェクトフォルダ「%s」にある2次探索の保存の記録は、2次探索のファイル以外を指しているか、"
     "正しい記録ではないため、実行しませんでした。\n記録は同じフォルダに「%s」として残しました。"},
    {IDS_ZEL_JOURNAL_NOT_FINISHED,
     "プロジェクトフォルダ「%s」の前回の2次探索の保存を完了できませんでした。2次探索の結果が揃っていない"
     "おそれがあります。\n%s\n%s\n原因を取り除いてから、探索を開き直してください。"},
    {IDS_ZEL_PROJECT_IN_USE,
     "プロジェクトフォルダ「%s」は、ほかのプログラムが開いているか保存しているため変更できません。\n"
     "変更は保存されませんでした。"},
    {IDS_ASTROMETRY_BAD_OBS_CODE, "観測所コード「%s」は3文字以内にしてください。"},
    {IDS_ASTROMETRY_BAD_DESIGNATION, "符号「%s」は12文字を超えるため、観測データに書けません。"},
    {IDS_ASTROMETRY_BAD_MAGNITUDE, "天体%sの等級を求められません(カウント%d)。"},
    {IDS_ASTROMETRY_BAD_LINE, "天体%sの日時、位置または等級が観測データの桁に収まりません。"},
    {IDS_ASTROMETRY_NO_SOLUTION,
     "画像マッチングの結果 %s を読めないため、天体の位置を求められません。\n画像マッチング処理からやり直してください。"},
};

const CStringTableRegistration kRegistration(kSearchStrings);

}  // namespace
