// Text ids of the image library's string table (6101 to 6183). The texts
// are registered in the string-table chain when the library is loaded.
#pragma once

#include "Win32Types.h"

constexpr UINT IDS_IMG_FIRST = 6101;
constexpr UINT IDS_IMG_LAST = 6183;

// Progress texts used by the image type itself.
constexpr UINT IDS_IMG_FLAT_CALIBRATION = 6105;  // "フラット補正処理中..."
constexpr UINT IDS_IMG_DARK_CALIBRATION = 6106;  // "ダーク補正処理中..."
constexpr UINT IDS_IMG_TO_GRAY = 6129;           // "モノクロモード変換処理中..."
constexpr UINT IDS_IMG_TO_COLOR = 6130;          // "カラーモード変換処理中..."
constexpr UINT IDS_IMG_HISTOGRAM = 6166;         // "ヒストグラム計算中..."
constexpr UINT IDS_IMG_CHANGE_PLANES = 6170;     // "画像プレーン変更中..."

// Progress texts of the image operations.
constexpr UINT IDS_IMG_COMPOSIT = 6107;          // "コンポジット処理中..."
constexpr UINT IDS_IMG_CALCULATION = 6109;       // "演算処理中..."
constexpr UINT IDS_IMG_CHANGE_SIZE = 6111;       // "サイズ変更処理中..."
constexpr UINT IDS_IMG_SOFT_BINNING = 6132;      // "ソフトビニング処理中..."
constexpr UINT IDS_IMG_MEDIAN_COMPOSIT = 6141;   // "中央値コンポジット処理中..."
constexpr UINT IDS_IMG_AUTO_LEVEL_GET = 6167;    // "自動レベル設定値計算中..."
constexpr UINT IDS_IMG_AUTO_LEVEL = 6168;        // "自動レベル設定中..."
constexpr UINT IDS_IMG_CROP = 6172;              // "切り抜き処理中..."
constexpr UINT IDS_IMG_MASK_MAKE = 6180;         // "マスクパターン作成中..."
constexpr UINT IDS_IMG_MASK_APPLY = 6181;        // "マスクパターン処理中..."

// Progress texts of the filters, the sky model and the resampling.
constexpr UINT IDS_IMG_RESOLUTION = 6110;        // "解像度変更処理中..."
constexpr UINT IDS_IMG_MEAN_FILTER = 6119;       // "平均化フィルタ処理中..."
constexpr UINT IDS_IMG_MEDIAN_FILTER = 6120;     // "中央値フィルタ処理中"
constexpr UINT IDS_IMG_BKG_SMOOTH = 6123;        // "バックグランドスムース処理中..."
constexpr UINT IDS_IMG_GAUSSIAN_FILTER = 6131;   // "ガウスフィルタ処理中..."
constexpr UINT IDS_IMG_MIN_MAX_FILTER = 6153;    // "ミニマム／マキシマムフィルター処理中..."
constexpr UINT IDS_IMG_NOISE_CUT = 6164;         // "ホット／クールピクセル除去処理中..."
constexpr UINT IDS_IMG_CONTOUR = 6171;           // "等濃度曲線検出中..."
constexpr UINT IDS_IMG_CUSTOM_FILTER = 6175;     // "カスタムフィルター処理中..."
constexpr UINT IDS_IMG_SKY_MEDIAN = 6182;        // "スカイ中央値計算中..."
constexpr UINT IDS_IMG_SKY_FLAT = 6183;          // "スカイフラット作成中..."

// Number of entries in the table (some ids in the range have no text).
int GetImgStringCount();
