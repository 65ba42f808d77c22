// The string table of the search wizard's driver.
#include "StringTable.h"
#include "WizardResource.h"

namespace {

const StringTableEntry kWizardStrings[] = {
    {IDS_CHAIN_READ_FAILED, "画像ﾌｧｲﾙの読み込みに失敗しました。"},
    {IDS_CHAIN_NO_MEMORY, "ﾒﾓﾘが不足しています。"},
    {IDS_CHAIN_MATCHING_FAILED, "画像ﾏｯﾁﾝｸﾞに失敗しました。"},
    {IDS_CHAIN_POSITION_FAILED, "位置合わせに失敗しました。"},
    {IDS_CHAIN_SKY_FAILED, "ｽｶｲﾚﾍﾞﾙ調整に失敗しました。"},
    {IDS_CHAIN_MASK_READ_FAILED, "画像ﾌｧｲﾙの読み込みに失敗しました。"},
    {IDS_CHAIN_MEDIAN_FAILED, "中央値画像の作成に失敗しました。"},
    {IDS_CHAIN_MASK_IMAGE_FAILED, "ﾏｽｸ画像の作成に失敗しました。"},
    {IDS_CHAIN_MASK_FAILED, "ﾏｽｸﾊﾟﾀｰﾝ処理に失敗しました。"},
    {IDS_CHAIN_FIRST_READ_STOPPED, "ﾏｽｸ画像の読み込みを中断しました。"},
    {IDS_CHAIN_FIRST_NOTHING, "1次探索で移動天体が見つかりませんでした。"},
    {IDS_CHAIN_FIRST_FAILED, "1次探索に失敗しました。"},
    {IDS_CHAIN_SECOND_READ_STOPPED, "ﾏｽｸ画像の読み込みを中断しました。"},
    {IDS_CHAIN_SECOND_NOTHING, "2次探索で移動天体が見つかりませんでした。"},
    {IDS_CHAIN_SECOND_FAILED, "2次探索に失敗しました。"},
    {IDS_CHAIN_NO_SECOND_RESULT, "2次探索の結果が存在しないため、精測処理を中断しました。"},
    {IDS_CHAIN_ASTROMETRY_FAILED, "精測処理に失敗しました。"},
    {IDS_CHAIN_NO_DISK_SPACE, "ﾏｽｸ画像を作成するためのﾃﾞｨｽｸ領域が不足しています。"},
    {IDS_CHAIN_NO_SPAN, "画像の観測時間が0のため、探索できません。画像の観測時刻を確かめてください。"},
    {IDS_CHAIN_NO_TYPICAL_MOTION,
     "この視野では天体の典型的な移動量を計算できません。1次探索設定でﾓｰｼｮﾝの範囲を指定してください。"},
};
const CStringTableRegistration registration(kWizardStrings);

}  // namespace
