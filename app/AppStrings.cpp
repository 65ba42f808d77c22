// The string table of vrkapp: messages, captions, bar titles, and the
// prompts and tool tips of the commands ("prompt\ntip").
#include "FrameDefs.h"
#include "Resource.h"
#include "StringTable.h"

namespace {

// Texts with %s or %d are format strings: the number, order and type of the fields must match what
// the callers pass. IDS_SEARCH_CREATED, for one, takes the folder first and then the file name,
// and a translation must keep that order. In IDR_VRKAPPTYPE the \n parts seven fields as in an MFC
// document template string; the empty ones hold their places, so none may be dropped. In command
// entries \n splits prompt from tip, while in messages it is a line break.
const StringTableEntry kAppStrings[] = {
    {AFX_IDS_APP_TITLE, "Varkolin Pro"},
    {AFX_IDS_IDLEMESSAGE, "レディ"},
    {AFX_IDP_ASK_TO_SAVE, "%s への変更を保存しますか?"},
    {IDR_MAINFRAME, "Varkolin Pro"},
    {IDR_VRKAPPTYPE, "\nvrkapp\nvrkapp\n\n\nvrkapp.Document\nvrkapp Document"},
    {IDS_NEW_IMAGE_TITLE, "New%d.fts"},
    {IDS_COLOR, "ｶﾗｰ"},
    {IDS_MONOCHROME, "ﾓﾉｸﾛ"},
    {IDS_LEVELBAR_TITLE, "ﾚﾍﾞﾙﾊﾞｰ"},
    {IDS_FILEBAR_TITLE, "ﾌｧｲﾙﾊﾞｰ"},
    {IDS_SEARCHBAR_TITLE, "探索ﾊﾞｰ"},
    {IDS_WINDOWBAR_TITLE, "ｳｨﾝﾄﾞｳﾊﾞｰ"},
    {IDS_UPDATER_NOTE, "(%sｱｯﾌﾟﾃﾞｰﾀ)"},
    {IDS_NO_MASK_PATTERN, "マスクパターン処理が行なわれていません。"},
    {IDS_NO_PERSONAL_CODE, "パーソナルコードが指定されていません。発見した天体にパーソナル符号を付与できませんが、処理を続行しますか？\nパーソナルコードは、探索設定ダイアログで設定できます。"},
    {IDS_SEARCH_IS_OPEN, "探索IDファイル %s は開かれています。"},
    {IDS_STARCHART_FAILED, "スターチャートの起動に失敗しました(%s)。"},
    {IDS_QUERY_CLOSE_SEARCH, "探索IDファイル %s を閉じますか？"},
    {IDS_SEARCH_READ_ONLY, "探索IDファイル %s は読み取り専用です。"},
    {IDS_LOG_TOO_LARGE, "ログファイルが%dMBを超えています。クリアしますか？"},
    {IDS_RECENT_SEARCH, "最新の探索"},
    {IDS_LOG_CANNOT_OPEN, "ログファイルがオープンできません。ログはファイルに記録されません。"},
    {IDS_SEARCH_BAD_FORMAT, "探索IDファイル %s は読み込めないフォーマットです。"},
    {IDS_SEARCH_CREATED,
     "IDフォルダ(%s)を作成して、探索IDファイル %s を新規作成しました。\n「探索」メニューから「ダーク／フラット補正」を実行してください。"},
    {IDS_SEARCH_NOT_IN_SEARCH, "探索ファイル %s は、Searchフォルダ以下にありません。"},
    {IDS_SEARCH_ID_MISMATCH, "探索ファイル %s に記述されたIDとファイル名が一致しません。"},
    {IDS_SEARCH_CANNOT_READ, "探索IDファイル %s が見つかりません。"},
    {IDS_CLOSE_WHILE_STEP_RUNS, "探索の処理中は終了できません。処理が終わるか中止してから終了してください。"},
    {IDS_SEARCH_OPEN_RENAME, "探索IDファイル %s は開かれています。閉じて名前の変更を続行しますか？"},
    {IDS_NO_HOME_PAGE,
     "ホームページのアドレスが設定されていません。\n設定ファイル %s の [General] の URL に設定してください。"},
    {IDS_HOME_PAGE_FAILED, "ホームページの表示に失敗しました(%s)。"},
    {IDS_NO_README, "ヘルプファイル README.md が見つかりません(%s)。"},
    {IDS_SEARCH_HELD_ELSEWHERE,
     "探索 %s は、ほかのプログラムが開いています。\n"
     "表示はできますが、このプログラムでの変更は保存されません。"},
    {IDS_SEARCH_CANNOT_LOCK,
     "探索 %s のフォルダは、このファイルシステムではロックできません。\n"
     "ほかのプログラムで同じ探索を同時に開かないでください。"},

    // Commands: prompt and tool tip.
    {ID_SEARCH_NEW, "探索を新規作成します\n探索の新規作成"},
    {ID_SEARCH_OPEN, "探索を開きます\n探索を開く"},
    {ID_SEARCH_CLOSE, "探索を閉じます\n探索を閉じる"},
    {ID_FILE_OPEN, "画像を開きます\n画像を開く"},
    {ID_FILE_NEW, "新しい画像を作ります\n新規画像"},
    {ID_FILE_SAVE, "画像を保存します\n上書き保存"},
    {ID_FILE_SAVE_AS, "画像に名前を付けて保存します\n名前を付けて保存"},
    {ID_EDIT_UNDO, "直前の操作を元に戻します\n元に戻す"},
    {ID_VIEW_PROJECTBAR, "探索ツリーの表示を切り替えます\n探索ツリー"},
    {ID_VIEW_LOGBAR, "ログウィンドウの表示を切り替えます\nログ"},
    {ID_ZOOM_IN, "拡大します\nズームイン"},
    {ID_ZOOM_OUT, "縮小します\nズームアウト"},
    {ID_IMAGE_LEVEL, "表示レベルを調整します\nレベル調整"},
    {ID_IMAGE_AUTOLEVEL, "表示レベルを自動で調整します\n自動レベル"},
    {ID_IMAGE_AUTOLEVEL_GET, "自動レベルの値を取得します\n自動レベル値取得"},
    {ID_IMAGE_AUTOLEVEL_SETTING, "自動レベルを設定します\n自動レベル設定"},
    {ID_IMAGE_LEVEL_SLIDER, "ハンドルでレベルを調整します\nｽﾗｲﾀﾞｰ"},
    {ID_SEARCH_DARKFLAT, "ダーク／フラット補正\nﾀﾞｰｸ/ﾌﾗｯﾄ"},
    {ID_SEARCH_MATCHING, "画像マッチング\nﾏｯﾁﾝｸﾞ"},
    {ID_SEARCH_POSITIONADJUST, "位置合わせ\n位置合わせ"},
    {ID_SEARCH_SKYADJUST, "スカイレベル調整\nｽｶｲﾚﾍﾞﾙ"},
    {ID_SEARCH_MASKPATTERN, "マスクパターン処理\nﾏｽｸ"},
    {ID_SEARCH_FIRST, "1次探索\n1次探索"},
    {ID_SEARCH_SECOND, "2次探索\n2次探索"},
    {ID_SEARCH_ASTROMETRY, "精測\n精測"},
    {ID_SEARCH_ORBIT, "軌道決定/同定\n軌道"},
    {ID_SEARCH_STARCHART, "星図表示\n星図"},
    {ID_SEARCH_WIZARD, "探索ウィザード\nｳｨｻﾞｰﾄﾞ"},
};

// Makes the table known to the string lookup when the program starts, which is why nothing calls
// into this file by name. Static objects of other source files may be built earlier, so they must
// not look up these texts in their constructors. CChildFrame, for example, asks for IDS_COLOR and
// IDS_MONOCHROME only when it makes a caption, and shows an empty word if the lookup finds
// nothing.
const CStringTableRegistration kRegistration(kAppStrings);

}  // namespace
