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

// Progress and message texts of the restorations.
constexpr UINT IDS_IMG_WIENER = 6104;            // "ウィーナーフィルタ処理中..."
constexpr UINT IDS_IMG_LUCY_NO_MEMORY = 6148;    // "メモリが不足しています。..."
constexpr UINT IDS_IMG_LUCY_CANCELED = 6149;     // "キャンセルされました。"
constexpr UINT IDS_IMG_MEM_NO_MEMORY = 6150;     // "メモリが不足しています。..."
constexpr UINT IDS_IMG_MEM_CANCELED = 6151;      // "キャンセルされました。"
constexpr UINT IDS_IMG_LUCY_PREPARE = 6154;      // "ルーシー＆リチャードソン法(ESC：ｷｬﾝｾﾙ) - 準備中"
constexpr UINT IDS_IMG_LUCY_PREPARE_PLANE = 6155;  // "... - 準備中 プレーン %d"
constexpr UINT IDS_IMG_LUCY_ITERATION = 6156;    // "... - 処理中 %d回目"
constexpr UINT IDS_IMG_LUCY_ITERATION_PLANE = 6157;  // "... - 処理中 プレーン %d (%d回目)"
constexpr UINT IDS_IMG_MEM_PREPARE = 6158;       // "最大エントロピー法 - 準備中"
constexpr UINT IDS_IMG_MEM_PREPARE_PLANE = 6159;   // "最大エントロピー法 - 準備中 プレーン %d"
constexpr UINT IDS_IMG_MEM_ITERATION = 6160;     // "最大エントロピー法(ESC：ｷｬﾝｾﾙ) - 処理中 %d回目"
constexpr UINT IDS_IMG_MEM_ITERATION_PLANE = 6161;  // "... - 処理中 プレーン %d (%d回目)"
constexpr UINT IDS_IMG_MEM_PREPROCESS = 6162;    // "最大エントロピー法(ESC：ｷｬﾝｾﾙ) - 前処理中"
constexpr UINT IDS_IMG_MEM_PREPROCESS_PLANE = 6163;  // "... - 前処理中 プレーン %d"

// Progress texts of the colour, tone and geometry operations and of the
// special filters.
constexpr UINT IDS_IMG_MAKE_L = 6101;            // "Lチャンネルを作成中..."
constexpr UINT IDS_IMG_MAKE_AB = 6102;           // "abチャンネルを作成中..."
constexpr UINT IDS_IMG_LRGB_COMPOSIT = 6103;     // "LRGB合成処理中..."
constexpr UINT IDS_IMG_RGB_COMPOSIT = 6108;      // "RGB合成処理中..."
constexpr UINT IDS_IMG_ROTATE = 6112;            // "回転処理中..."
constexpr UINT IDS_IMG_TONE_CURVE = 6114;        // "トーンカーブ調整処理中..."
constexpr UINT IDS_IMG_BRIGHT = 6115;            // "明るさ／コントラスト処理中..."
constexpr UINT IDS_IMG_DIGITAL_DEVELOP = 6116;   // "デジタル現像処理中..."
constexpr UINT IDS_IMG_FALSE_COLOR = 6117;       // "疑似カラー処理中..."
constexpr UINT IDS_IMG_COLOR_BALANCE = 6118;     // "カラーバランス処理中..."
constexpr UINT IDS_IMG_SHARP_FILTER = 6121;      // "シャープフィルタ処理中"
constexpr UINT IDS_IMG_UNSHARP_MASK = 6122;      // "アンシャープマスク処理中..."
constexpr UINT IDS_IMG_INVERT = 6124;            // "反転処理中..."
constexpr UINT IDS_IMG_FLIP_VERTICAL = 6127;     // "上下反転処理中..."
constexpr UINT IDS_IMG_FLIP_HORIZONTAL = 6128;   // "左右反転処理中..."
constexpr UINT IDS_IMG_MAKE_LAB = 6133;          // "Labチャンネルを作成中..."
constexpr UINT IDS_IMG_LAB_ENHANCE = 6134;       // "Lab色彩調整処理中..."
constexpr UINT IDS_IMG_MOSAIC = 6135;            // "モザイク合成中..."
constexpr UINT IDS_IMG_CMY_COMPOSIT = 6136;      // "CMY合成処理中..."
constexpr UINT IDS_IMG_RGB_SEPARATION = 6137;    // "RGB３色分解中"
constexpr UINT IDS_IMG_CMY_SEPARATION = 6138;    // "CMY３色分解中"
constexpr UINT IDS_IMG_VIGNETTING = 6139;        // "周辺減光補正中..."
constexpr UINT IDS_IMG_EXPANSION = 6140;         // "展開中..."
constexpr UINT IDS_IMG_REDUCE_TONE = 6144;       // "階調減処理中..."
constexpr UINT IDS_IMG_SCROLL = 6146;            // "スクロール処理中..."
constexpr UINT IDS_IMG_STAR_SHARP = 6165;        // "スターシャープフィルタ処理中..."
constexpr UINT IDS_IMG_STAR_ENHANCE = 6173;      // "スターエンハンス処理中..."
constexpr UINT IDS_IMG_NEBULA_SMOOTH = 6174;     // "ネビュラスムース処理中..."
constexpr UINT IDS_IMG_ROTATIONAL_GRADIENT = 6176;  // "ローテーショナル・グラデーション処理中..."
constexpr UINT IDS_IMG_HIST_EQUALISE = 6177;     // "ヒストグラム・イコライゼーション処理中..."

// Progress texts of the basic filters and the image matching.
constexpr UINT IDS_IMG_LAPLACIAN = 6143;         // "輪郭検出処理中..."
constexpr UINT IDS_IMG_FILTER_PREPARE = 6126;    // "フィルタ処理準備中..."
constexpr UINT IDS_IMG_PREPARING = 6169;         // "準備中..."
constexpr UINT IDS_IMG_MATCHING = 6152;          // "画像マッチング処理中..."

// Number of entries in the table (some ids in the range have no text).
int GetImgStringCount();
