// The templates of the wizard pages. Every page has the same frame: a white
// title band with the title (4001, bold) and the description (4002), and
// the buttons Back (4000), Next (1) and Cancel (2) at the bottom.
#include "DialogRows.h"
#include "DialogTemplate.h"
#include "WindowDefs.h"
#include "WizResource.h"

#include <vector>

namespace {

using K = DialogItemKind;
// The page style leaves out WS_VISIBLE, while each item style below carries it: the controls are
// ready to be seen as soon as their page is shown.
constexpr DWORD kPage = WS_POPUP | WS_CAPTION | WS_SYSMENU;
// SS_LEFT wraps at word ends, which lets the 22-unit description run to two lines. Without
// SS_NOPREFIX an "&" in the text is taken as a mnemonic mark; a static cannot take the focus, so
// the key goes on to the control after it.
constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The AUTO style makes the box flip its own check mark on a click, with no handler needed for
// that.
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_GROUP and WS_TABSTOP are left out on purpose of the shared style: only the first button of a
// set may open the group, so that button adds them itself, as in kFirstSearch.
constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
// The same title bar text serves every page; the pages are told apart by IDC_WIZ_TITLE. It is a
// narrow literal, so its bytes depend on the character set the compiler is told to use.
constexpr const char* kCaption = "探索ｳｨｻﾞｰﾄﾞ";
// The frame is laid out against these two numbers: Cancel ends at 266 + 56 = 322 and the button
// row at 228 + 14 = 242, leaving 8 units to the right and below. A change here does not move the
// buttons.
constexpr short kW = 330;
constexpr short kH = 250;

// Expands to six initialisers with no comma at the end, so the use must supply it. It has to be a
// macro because the rows go straight into the braces of an array. The frame comes first in each
// list, so in item order the buttons precede the page's own controls. Page content has the space
// between the band's end at y 42 and the buttons at y 228.
#define WIZ_FRAME(title, description, next)                                                                    \
    {4042, K::Static, "", WS_VISIBLE, 0, 0, kW, 42},                                                         \
        {IDC_WIZ_TITLE, K::Static, title, kText, 10, 6, 310, 10},                                           \
        {IDC_WIZ_DESCRIPTION, K::Static, description, kText, 20, 18, 300, 22},                              \
        {IDC_WIZ_BACK, K::Button, "< 戻る(&B)", kPush, 148, 228, 56, 14},                                  \
        {IDOK, K::Button, next, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 204, 228, 56, 14},              \
        {IDCANCEL, K::Button, "ｷｬﾝｾﾙ", kPush, 266, 228, 56, 14}

// Used by all pages but kReady, whose "実行" label keeps the same N key. N and B are thus taken on
// every page, and a new mnemonic in a page must avoid both.
constexpr const char* kNext = "次へ(&N) >";

// Title and description start empty here. The help button shares the button row, ending at 66,
// well before Back at 148.
const DialogItemTemplate kBase[] = {
    WIZ_FRAME("", "", kNext),
    {IDC_WIZ_HELP, K::Button, "ﾍﾙﾌﾟ", kPush, 10, 228, 56, 14},
};

// 0xFFFF marks statics that are not addressed by id; it may occur many times in a page. The text
// spells out the seven steps, their order and the "実行" label of kReady, so a change to any of
// these must be repeated here.
const DialogItemTemplate kIntro[] = {
    WIZ_FRAME("探索ｳｨｻﾞｰﾄﾞへようこそ", "探索ﾌﾟﾛｼﾞｪｸﾄの処理を、設定から実行まで順に進めます。", kNext),
    {0xFFFF, K::Static,
     "このｳｨｻﾞｰﾄﾞは、開いている探索ﾌﾟﾛｼﾞｪｸﾄに次の7つの処理を続けて行います。\n\n"
     "  1. 画像ﾏｯﾁﾝｸﾞ（恒星ｶﾀﾛｸﾞとの照合）\n  2. 位置合わせ\n  3. ｽｶｲﾚﾍﾞﾙ調整\n"
     "  4. ﾏｽｸﾊﾟﾀｰﾝ処理\n  5. 1次探索\n  6. 2次探索\n  7. 精測（観測ﾃﾞｰﾀの出力）\n\n"
     "実行する処理を選び、各処理の設定をしてから「実行」を押すと、選んだ処理を一括して実行します。",
     kText, 20, 46, 296, 170},
};

// Step n uses id base + n in both columns, in the order of the IDS_WIZ_STEP0 names, so each base
// needs seven consecutive ids. The check boxes lie at y = 50 + 16n and the marks 2 units lower to
// line up with the captions: step 6 gives 146 and 148. The marks start blank.
const DialogItemTemplate kSelProc[] = {
    WIZ_FRAME("処理の選択", "実行する処理を選択してください。完了した処理には「済」と表示されます。", kNext),
    {IDC_WIZ_SEL_CHECK0 + 0, K::Button, "&1. 画像ﾏｯﾁﾝｸﾞ", kCheck, 40, 50, 140, 12},
    {IDC_WIZ_SEL_CHECK0 + 1, K::Button, "&2. 位置合わせ", kCheck, 40, 66, 140, 12},
    {IDC_WIZ_SEL_CHECK0 + 2, K::Button, "&3. ｽｶｲﾚﾍﾞﾙ調整", kCheck, 40, 82, 140, 12},
    {IDC_WIZ_SEL_CHECK0 + 3, K::Button, "&4. ﾏｽｸﾊﾟﾀｰﾝ処理", kCheck, 40, 98, 140, 12},
    {IDC_WIZ_SEL_CHECK0 + 4, K::Button, "&5. 1次探索", kCheck, 40, 114, 140, 12},
    {IDC_WIZ_SEL_CHECK0 + 5, K::Button, "&6. 2次探索", kCheck, 40, 130, 140, 12},
    {IDC_WIZ_SEL_CHECK0 + 6, K::Button, "&7. 精測", kCheck, 40, 146, 140, 12},
    {IDC_WIZ_SEL_DONE0 + 0, K::Static, "", kText, 190, 52, 40, 10},
    {IDC_WIZ_SEL_DONE0 + 1, K::Static, "", kText, 190, 68, 40, 10},
    {IDC_WIZ_SEL_DONE0 + 2, K::Static, "", kText, 190, 84, 40, 10},
    {IDC_WIZ_SEL_DONE0 + 3, K::Static, "", kText, 190, 100, 40, 10},
    {IDC_WIZ_SEL_DONE0 + 4, K::Static, "", kText, 190, 116, 40, 10},
    {IDC_WIZ_SEL_DONE0 + 5, K::Static, "", kText, 190, 132, 40, 10},
    {IDC_WIZ_SEL_DONE0 + 6, K::Static, "", kText, 190, 148, 40, 10},
};

// This list is built at run time by joining row groups, so it must stay above kTemplates: within a
// source file, objects are initialised from top to bottom. The declination label is a separate
// item and its SpinRow gets nullptr, because the sign buttons sit between the two. Keeping the
// sign apart from the degrees lets -0°30' be told from +0°30'. The height of 60 for the unit box
// includes its dropped-down list.
const std::vector<DialogItemTemplate> kMatching = dialog_rows::Join({
    {WIZ_FRAME("画像ﾏｯﾁﾝｸﾞ設定", "最初の画像の視野中心と視野の大きさ、恒星ｶﾀﾛｸﾞの限界等級を指定してください。", kNext)},
    dialog_rows::SpinRow(20, 50, "赤経(&R)：", 52,
                         {{IDC_WIZ_MT_RA_H, IDC_WIZ_MT_SPIN_RA_H, 26, "h"},
                          {IDC_WIZ_MT_RA_M, IDC_WIZ_MT_SPIN_RA_M, 26, "m"},
                          {IDC_WIZ_MT_RA_S, IDC_WIZ_MT_SPIN_RA_S, 40, "s"}}),
    {{0xFFFF, K::Static, "赤緯(&D)：", kText, 20, 72, 50, 10}},
    dialog_rows::RadioPair(74, 71, IDC_WIZ_MT_SIGN_PLUS, "+", IDC_WIZ_MT_SIGN_MINUS, "-", 22),
    dialog_rows::SpinRow(122, 70, nullptr, 0,
                         {{IDC_WIZ_MT_DEC_D, IDC_WIZ_MT_SPIN_DEC_D, 26, "°"},
                          {IDC_WIZ_MT_DEC_M, IDC_WIZ_MT_SPIN_DEC_M, 26, "'"},
                          {IDC_WIZ_MT_DEC_S, IDC_WIZ_MT_SPIN_DEC_S, 36, "\""}}),
    dialog_rows::SpinRow(20, 94, "視野(&F)：", 52,
                         {{IDC_WIZ_MT_WIDTH, IDC_WIZ_MT_SPIN_WIDTH, 50, "×"},
                          {IDC_WIZ_MT_HEIGHT, IDC_WIZ_MT_SPIN_HEIGHT, 50}},
                         10),
    {{IDC_WIZ_MT_UNIT, K::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 212, 94, 40, 60}},
    dialog_rows::SpinRow(20, 118, "限界等級(&M)：", 62, {{IDC_WIZ_MT_LIMIT, IDC_WIZ_MT_SPIN_LIMIT, 30}}),
    dialog_rows::SpinRow(20, 138, "除外する輝星(&S)：", 72, {{IDC_WIZ_MT_STARS, IDC_WIZ_MT_SPIN_STARS, 30, "個"}}, 20),
});

// A spin control starts where its edit ends, here 66 + 30 = 96. Whoever widens an edit must shift
// the spin and the unit text with it. Labels sit 2 units below the top of the edit so that the
// texts line up.
const DialogItemTemplate kPositionAdjust[] = {
    WIZ_FRAME("位置合わせ設定", "画像の位置を合わせるための基準星と、その探索範囲を指定してください。", kNext),
    {0xFFFF, K::Static, "画像上の基準星をﾏｳｽでﾄﾞﾗｯｸﾞして指定してください。", kText, 20, 50, 290, 10},
    {0xFFFF, K::Static, "探索範囲：", kText, 20, 74, 44, 10},
    {IDC_WIZ_PA_PIXEL, K::Edit, "", kEdit, 66, 72, 30, 12},
    {IDC_WIZ_PA_SPIN, K::Spin, "", WS_VISIBLE, 96, 72, 9, 12},
    {0xFFFF, K::Static, "ﾋﾟｸｾﾙ", kText, 108, 74, 30, 10},
    {IDC_WIZ_PA_AUTO, K::Button, "自動選択(&A)", kPush, 150, 71, 60, 14},
};

// Captions use 0xFFFF, while the values beside them have ids of their own and start blank, so that
// they can be filled in once a range is known.
const DialogItemTemplate kSkyLevel[] = {
    WIZ_FRAME("ｽｶｲﾚﾍﾞﾙ調整設定", "星のない空の範囲を指定してください。全ての画像のｽｶｲﾚﾍﾞﾙをこの範囲で揃えます。", kNext),
    {0xFFFF, K::Static, "画像上の星のない範囲をﾏｳｽでﾄﾞﾗｯｸﾞして指定してください。", kText, 20, 50, 290, 10},
    {IDC_WIZ_SKY_AUTO, K::Button, "自動選択(&A)", kPush, 20, 66, 60, 14},
    {0xFFFF, K::Static, "範囲：", kText, 20, 92, 50, 10},
    {IDC_WIZ_SKY_RECT, K::Static, "", kText, 74, 92, 240, 10},
    {0xFFFF, K::Static, "中央値：", kText, 20, 108, 50, 10},
    {IDC_WIZ_SKY_MEDIAN, K::Static, "", kText, 74, 108, 100, 10},
    {0xFFFF, K::Static, "標準偏差：", kText, 20, 124, 50, 10},
    {IDC_WIZ_SKY_DEVIATION, K::Static, "", kText, 74, 124, 100, 10},
};

// The second box is indented by 20 units to read as a detail of the first. That is layout only:
// nothing in the template ties its state to the first box.
const DialogItemTemplate kMaskPattern[] = {
    WIZ_FRAME("ﾏｽｸﾊﾟﾀｰﾝ処理設定", "恒星をﾏｽｸするための中央値画像の作り方を指定してください。", kNext),
    {IDC_WIZ_MSK_MEDIAN, K::Button, "傾斜かぶり補正(&S)：", kCheck, 20, 52, 120, 12},
    {IDC_WIZ_MSK_EACH, K::Button, "全ての画像を1枚ずつ処理", kCheck, 40, 70, 160, 12},
};

// The first radio button opens the group and WS_GROUP on the IDC_WIZ_FS_RA_MIN edit closes it;
// without the latter, the arrow keys would walk from the radio buttons into the edits. The six
// motion labels have consecutive ids instead of 0xFFFF, so code can reach them as a run: 0 to 2
// belong to right ascension, 3 to 5 to declination. The lower row reads as a product, sky
// deviation × factor, with the threshold below it.
const DialogItemTemplate kFirstSearch[] = {
    WIZ_FRAME("1次探索設定", "探索する移動天体の動きと、検出のしきい値を指定してください。", kNext),
    {IDC_WIZ_FS_MOTION, K::Button, "ﾓｰｼｮﾝ", kRadio | WS_GROUP | WS_TABSTOP, 20, 50, 80, 10},
    {IDC_WIZ_FS_MBA, K::Button, "ﾒｲﾝﾍﾞﾙﾄ小惑星", kRadio, 110, 50, 90, 10},
    {IDC_WIZ_FS_EKBO, K::Button, "ｶｲﾊﾟｰﾍﾞﾙﾄ天体", kRadio, 210, 50, 90, 10},
    {IDC_WIZ_FS_MOTION_LABEL0 + 0, K::Static, "赤経方向：", kText, 34, 70, 50, 10},
    {IDC_WIZ_FS_RA_MIN, K::Edit, "", kEdit | WS_GROUP, 86, 68, 40, 12},
    {IDC_WIZ_FS_SPIN_RA_MIN, K::Spin, "", WS_VISIBLE, 126, 68, 9, 12},
    {IDC_WIZ_FS_MOTION_LABEL0 + 1, K::Static, "～", kText, 138, 70, 10, 10},
    {IDC_WIZ_FS_RA_MAX, K::Edit, "", kEdit, 150, 68, 40, 12},
    {IDC_WIZ_FS_SPIN_RA_MAX, K::Spin, "", WS_VISIBLE, 190, 68, 9, 12},
    {IDC_WIZ_FS_MOTION_LABEL0 + 2, K::Static, "分角/日", kText, 202, 70, 40, 10},
    {IDC_WIZ_FS_MOTION_LABEL0 + 3, K::Static, "赤緯方向：", kText, 34, 88, 50, 10},
    {IDC_WIZ_FS_DC_MIN, K::Edit, "", kEdit, 86, 86, 40, 12},
    {IDC_WIZ_FS_SPIN_DC_MIN, K::Spin, "", WS_VISIBLE, 126, 86, 9, 12},
    {IDC_WIZ_FS_MOTION_LABEL0 + 4, K::Static, "～", kText, 138, 88, 10, 10},
    {IDC_WIZ_FS_DC_MAX, K::Edit, "", kEdit, 150, 86, 40, 12},
    {IDC_WIZ_FS_SPIN_DC_MAX, K::Spin, "", WS_VISIBLE, 190, 86, 9, 12},
    {IDC_WIZ_FS_MOTION_LABEL0 + 5, K::Static, "分角/日", kText, 202, 88, 40, 10},
    {0xFFFF, K::Static, "ｽｶｲ標準偏差(推定)：", kText, 20, 116, 76, 10},
    {IDC_WIZ_FS_SKY, K::Static, "", kText, 98, 116, 36, 10},
    {0xFFFF, K::Static, "×", kText, 136, 116, 10, 10},
    {IDC_WIZ_FS_FACTOR, K::Edit, "", kEdit, 148, 114, 30, 12},
    {IDC_WIZ_FS_SPIN_FACTOR, K::Spin, "", WS_VISIBLE, 178, 114, 9, 12},
    {IDC_WIZ_FS_CALC, K::Button, "計算(&L)", kPush, 194, 113, 50, 14},
    {0xFFFF, K::Static, "しきい値：", kText, 20, 136, 60, 10},
    {IDC_WIZ_FS_THRESHOLD, K::Edit, "", kEdit, 84, 134, 40, 12},
    {IDC_WIZ_FS_SPIN_THRESHOLD, K::Spin, "", WS_VISIBLE, 124, 134, 9, 12},
};

// The reject edit and its spin join at 74 + 36 = 110, as on the other pages.
const DialogItemTemplate kSecondSearch[] = {
    WIZ_FRAME("2次探索設定", "1次探索の候補を詳しく調べる方法を指定してください。", kNext),
    {IDC_WIZ_SS_HIGH_PREC, K::Button, "高精度で探索(&H)", kCheck, 20, 52, 120, 12},
    {0xFFFF, K::Static, "除外範囲：", kText, 20, 74, 50, 10},
    {IDC_WIZ_SS_REJECT, K::Edit, "", kEdit, 74, 72, 36, 12},
    {IDC_WIZ_SS_SPIN_REJECT, K::Spin, "", WS_VISIBLE, 110, 72, 9, 12},
    {0xFFFF, K::Static, "ﾋﾟｸｾﾙ", kText, 122, 74, 30, 10},
    {IDC_WIZ_SS_DEFAULT, K::Button, "ﾃﾞﾌｫﾙﾄ(&D)", kPush, 20, 96, 60, 14},
};

// The edit must stay directly after its label: Alt+T belongs to the label, which passes the focus
// to the next control.
const DialogItemTemplate kAstrometry[] = {
    WIZ_FRAME("精測設定", "観測時刻の補正を指定してください。精測の結果は観測ﾃﾞｰﾀ(obs.txt)に出力されます。", kNext),
    {0xFFFF, K::Static, "時刻ｵﾌｾｯﾄ(&T)：", kText, 20, 54, 64, 10},
    {IDC_WIZ_AM_OFFSET, K::Edit, "", kEdit, 88, 52, 44, 12},
    {IDC_WIZ_AM_SPIN, K::Spin, "", WS_VISIBLE, 132, 52, 9, 12},
    {0xFFFF, K::Static, "秒", kText, 144, 54, 20, 10},
};

// Seven blank lines, one for each possible step, at y = 50 + 14n, the last at 134. They are
// statics with prefix handling, so an "&" in a text put here would vanish and underline the next
// character.
const DialogItemTemplate kReady[] = {
    WIZ_FRAME("準備完了", "以下の処理を実行します。「実行」を押すと処理を開始します。", "実行(&N) >"),
    {IDC_WIZ_READY_STEP0 + 0, K::Static, "", kText, 40, 50, 200, 10},
    {IDC_WIZ_READY_STEP0 + 1, K::Static, "", kText, 40, 64, 200, 10},
    {IDC_WIZ_READY_STEP0 + 2, K::Static, "", kText, 40, 78, 200, 10},
    {IDC_WIZ_READY_STEP0 + 3, K::Static, "", kText, 40, 92, 200, 10},
    {IDC_WIZ_READY_STEP0 + 4, K::Static, "", kText, 40, 106, 200, 10},
    {IDC_WIZ_READY_STEP0 + 5, K::Static, "", kText, 40, 120, 200, 10},
    {IDC_WIZ_READY_STEP0 + 6, K::Static, "", kText, 40, 134, 200, 10},
};

// Marks and names are parallel columns at y = 44 + 12n; step 6 lies at 116 and ends at 126, above
// the messages at 134. IDC_WIZ_DO_COMPLETED and IDC_WIZ_DO_ABORTED start at the same point, and
// the former, 90 units high, also covers IDC_WIZ_DO_REASON. Only one outcome may therefore have
// text at a time. The initial "0秒" has the form of IDS_WIZ_ELAPSED_S for zero seconds.
const DialogItemTemplate kDoProcess[] = {
    WIZ_FRAME("処理実行中", "選択された処理を、事前の設定にしたがって一括処理します。", kNext),
    {IDC_WIZ_DO_MARK0 + 0, K::Static, "", kText, 20, 44, 14, 10},
    {IDC_WIZ_DO_MARK0 + 1, K::Static, "", kText, 20, 56, 14, 10},
    {IDC_WIZ_DO_MARK0 + 2, K::Static, "", kText, 20, 68, 14, 10},
    {IDC_WIZ_DO_MARK0 + 3, K::Static, "", kText, 20, 80, 14, 10},
    {IDC_WIZ_DO_MARK0 + 4, K::Static, "", kText, 20, 92, 14, 10},
    {IDC_WIZ_DO_MARK0 + 5, K::Static, "", kText, 20, 104, 14, 10},
    {IDC_WIZ_DO_MARK0 + 6, K::Static, "", kText, 20, 116, 14, 10},
    {IDC_WIZ_DO_NAME0 + 0, K::Static, "1. 画像ﾏｯﾁﾝｸﾞ", kText, 36, 44, 100, 10},
    {IDC_WIZ_DO_NAME0 + 1, K::Static, "2. 位置合わせ", kText, 36, 56, 100, 10},
    {IDC_WIZ_DO_NAME0 + 2, K::Static, "3. ｽｶｲﾚﾍﾞﾙ調整", kText, 36, 68, 100, 10},
    {IDC_WIZ_DO_NAME0 + 3, K::Static, "4. ﾏｽｸﾊﾟﾀｰﾝ処理", kText, 36, 80, 100, 10},
    {IDC_WIZ_DO_NAME0 + 4, K::Static, "5. 1次探索", kText, 36, 92, 100, 10},
    {IDC_WIZ_DO_NAME0 + 5, K::Static, "6. 2次探索", kText, 36, 104, 100, 10},
    {IDC_WIZ_DO_NAME0 + 6, K::Static, "7. 精測", kText, 36, 116, 100, 10},
    {0xFFFF, K::Static, "経過時間：", kText, 180, 44, 50, 10},
    {IDC_WIZ_DO_ELAPSED, K::Static, "0秒", kText, 232, 44, 90, 10},
    {IDC_WIZ_DO_COMPLETED, K::Static, "", kText, 20, 134, 290, 90},
    {IDC_WIZ_DO_ABORTED, K::Static, "", kText, 20, 134, 290, 10},
    {IDC_WIZ_DO_REASON, K::Static, "", kText, 20, 150, 290, 40},
};

#undef WIZ_FRAME

// Each row ties a dialog id to its item list; a new page needs a row here as well as its list.
// Equal position and size keep the window from jumping when one page replaces another.
const DialogTemplate kTemplates[] = {
    {IDD_WIZARD, kPage, 40, 40, kW, kH, kCaption, kBase},
    {IDD_WIZARD_INTRO, kPage, 40, 40, kW, kH, kCaption, kIntro},
    {IDD_WIZARD_SELPROC, kPage, 40, 40, kW, kH, kCaption, kSelProc},
    {IDD_WIZARD_MATCHING, kPage, 40, 40, kW, kH, kCaption, kMatching},
    {IDD_WIZARD_POSITIONADJUST, kPage, 40, 40, kW, kH, kCaption, kPositionAdjust},
    {IDD_WIZARD_SKYLEVEL, kPage, 40, 40, kW, kH, kCaption, kSkyLevel},
    {IDD_WIZARD_MASKPATTERN, kPage, 40, 40, kW, kH, kCaption, kMaskPattern},
    {IDD_WIZARD_FIRSTSEARCH, kPage, 40, 40, kW, kH, kCaption, kFirstSearch},
    {IDD_WIZARD_SECONDSEARCH, kPage, 40, 40, kW, kH, kCaption, kSecondSearch},
    {IDD_WIZARD_ASTROMETRY, kPage, 40, 40, kW, kH, kCaption, kAstrometry},
    {IDD_WIZARD_READY, kPage, 40, 40, kW, kH, kCaption, kReady},
    {IDD_WIZARD_DOPROCESS, kPage, 40, 40, kW, kH, kCaption, kDoProcess},
};
// Nothing refers to this object by name: its constructor does the work during static
// initialisation. It must follow kTemplates, and the tables have static storage, so they last as
// long as the module.
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace
