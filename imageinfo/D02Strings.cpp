// The string table of qpxd02, in the chain of string tables from the moment
// the library is loaded.
#include "D02Resource.h"
#include "StringTable.h"

namespace {

const StringTableEntry kStrings[] = {
    {IDS_INFO_FILE_NAME, "ﾌｧｲﾙ名   %s"},
    {IDS_INFO_FILE_PLACE, "場所     %s"},
    {IDS_INFO_FILE_HEADING, "■ﾌｧｲﾙ情報"},
    {IDS_INFO_BITS_INTEGER, "整数%dﾋﾞｯﾄ"},
    {IDS_INFO_BITS_REAL, "実数%dﾋﾞｯﾄ"},
    {IDS_INFO_FILE_FORMAT, "ﾌｧｲﾙ形式 "},
    {IDS_INFO_IMAGE_SIZE, "画像ｻｲｽﾞ %dﾋﾟｸｾﾙ(幅)×%dﾋﾟｸｾﾙ(高さ)"},
    {IDS_INFO_IMAGE_HEADING, "■画像情報"},
    {IDS_INFO_MODE_COLOR, "ﾓｰﾄﾞ     ｶﾗｰｲﾒｰｼﾞ"},
    {IDS_INFO_MODE_MONO, "ﾓｰﾄﾞ     ﾓﾉｸﾛｲﾒｰｼﾞ"},
    {IDS_INFO_LEVEL, "ﾚﾍﾞﾙ     最小:%s 最大:%s"},
    {IDS_INFO_LEVEL_R, "ﾚﾍﾞﾙ(R)  最小:%s 最大:%s"},
    {IDS_INFO_LEVEL_G, "ﾚﾍﾞﾙ(G)  最小:%s 最大:%s"},
    {IDS_INFO_LEVEL_B, "ﾚﾍﾞﾙ(B)  最小:%s 最大:%s"},
    {IDS_INFO_PIXEL, "ﾋﾟｸｾﾙ    最小:%s 最大:%s 平均:%s"},
    {IDS_INFO_PIXEL_R, "ﾋﾟｸｾﾙ(R) 最小:%s 最大:%s 平均:%s"},
    {IDS_INFO_PIXEL_G, "ﾋﾟｸｾﾙ(G) 最小:%s 最大:%s 平均:%s"},
    {IDS_INFO_PIXEL_B, "ﾋﾟｸｾﾙ(B) 最小:%s 最大:%s 平均:%s"},
    {IDS_HEADER_ADD, "ﾍｯﾀﾞ追加"},
    {IDS_HEADER_EDIT, "ﾍｯﾀﾞ編集"},
    {IDS_INFO_CREATED, "作成日時 %Y年 %m月 %d日 %%s %H:%M:%S"},
    {IDS_INFO_WRITTEN, "更新日時 %Y年 %m月 %d日 %%s %H:%M:%S"},
    {IDS_INFO_ACCESSED, "ｱｸｾｽ日時 %Y年 %m月 %d日 %%s"},
    {IDS_INFO_READ_ONLY, "ﾌｧｲﾙ属性 読み取り専用"},
    {IDS_INFO_SIZE_BYTES, "ﾌｧｲﾙｻｲｽﾞ %s(ﾊﾞｲﾄ)"},
    {IDS_INFO_SIZE_KB, "ﾌｧｲﾙｻｲｽﾞ %sKB (%s ﾊﾞｲﾄ)"},
    {IDS_INFO_SIZE_MB, "ﾌｧｲﾙｻｲｽﾞ %sMB (%s ﾊﾞｲﾄ)"},
    {IDS_INFO_REFERENCE_CENTRE, "基準点   X=%.1f, Y=%.1f (回転中心)"},
    {IDS_INFO_REFERENCE, "基準点   X=%.1f, Y=%.1f"},
    {IDS_INFO_SUNDAY, "日曜日"},
    {IDS_INFO_SUNDAY + 1, "月曜日"},
    {IDS_INFO_SUNDAY + 2, "火曜日"},
    {IDS_INFO_SUNDAY + 3, "水曜日"},
    {IDS_INFO_SUNDAY + 4, "木曜日"},
    {IDS_INFO_SUNDAY + 5, "金曜日"},
    {IDS_INFO_SUNDAY + 6, "土曜日"},
    {IDS_INFO_PLANES, " %dﾌﾟﾚｰﾝ"},
    {IDS_INFO_PROGRESS, "画像情報取得中..."},
    {IDS_INFO_CAPTURE_HEADING, "■撮影情報"},
    {IDS_INFO_START_LOCAL, "露出開始 %Y年 %m月 %d日 %%s %H:%M:%S"},
    {IDS_INFO_START_UT, "         %04d/%02d/%02d %02d:%02d:%02d, %04d/%02d/%08.5f UT"},
    {IDS_INFO_MIDDLE_LOCAL, "露出中央 %Y年 %m月 %d日 %%s %H:%M:%S"},
    {IDS_INFO_MIDDLE_UT, "         %04d/%02d/%02d %02d:%02d:%02d, %04d/%02d/%08.5f UT"},
    {IDS_INFO_EXPOSURE, "露出時間 %.2f秒"},
    {IDS_INFO_EXPOSURE_COADD, "露出時間 %.2f秒 (%.2f秒 × %d枚)"},
    {IDS_INFO_CAMERA, "カメラ   %s %s"},
    {IDS_INFO_SHUTTER, "露出･F値 %s %s"},
    {IDS_HEADER_ASCII_ONLY, "FITSﾍｯﾀﾞには半角の英数字と記号(ASCII)だけを入力してください。"},
};

const CStringTableRegistration registration(kStrings);

}  // namespace
