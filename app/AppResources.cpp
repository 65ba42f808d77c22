// The menus, toolbars and dialog templates of vrkapp.
#include "CMenu.h"
#include "DialogTemplate.h"
#include "FrameDefs.h"
#include "Icons.h"
#include "MenuResource.h"
#include "Resource.h"

#include <QIcon>

namespace {

// The file menu; the image window's menu has the image file commands too.
void BuildFileMenu(CMenu* menu, bool image)
{
    CMenu* file = menu->AppendPopup("ﾌｧｲﾙ(&F)");
    // The text after \t is the key shown beside the item. As in Win32 menus it is only a label, so
    // a shortcut changed here has to be changed where the key is bound too.
    file->AppendMenu(MF_STRING, ID_SEARCH_NEW, "探索の新規作成(&N)...\tCtrl+N");
    file->AppendMenu(MF_STRING, ID_SEARCH_OPEN, "探索を開く(&O)...\tCtrl+O");
    file->AppendMenu(MF_STRING, ID_SEARCH_CLOSE, "探索を閉じる(&C)\tCtrl+W");
    file->AppendMenu(MF_SEPARATOR);
    file->AppendMenu(MF_STRING, ID_FILE_NEW, "新規画像(&E)...");
    file->AppendMenu(MF_STRING, ID_FILE_OPEN, "画像を開く(&I)...");
    if (image) {
        file->AppendMenu(MF_STRING, ID_FILE_CLOSE, "画像を閉じる(&L)");
        file->AppendMenu(MF_STRING, ID_FILE_SAVE, "上書き保存(&S)\tCtrl+S");
        file->AppendMenu(MF_STRING, ID_FILE_SAVE_AS, "名前を付けて保存(&A)...");
    }
    file->AppendMenu(MF_SEPARATOR);
    // In MFC the item with this id marks where the recent files are listed, and its text is what
    // an empty list shows.
    file->AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "最近使ったﾌｧｲﾙ");
    file->AppendMenu(MF_SEPARATOR);
    file->AppendMenu(MF_STRING, ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)");
}

// Takes no image flag because both windows get the same items.
void BuildViewMenu(CMenu* menu)
{
    CMenu* view = menu->AppendPopup("表示(&V)");
    view->AppendMenu(MF_STRING, ID_VIEW_FILEBAR, "ﾌｧｲﾙﾊﾞｰ(&F)\tCtrl+Alt+F");
    view->AppendMenu(MF_STRING, ID_VIEW_WINDOWBAR, "ｳｨﾝﾄﾞｳﾊﾞｰ(&W)\tCtrl+Alt+W");
    view->AppendMenu(MF_STRING, ID_VIEW_LEVELBAR, "ﾚﾍﾞﾙﾊﾞｰ(&L)\tCtrl+Alt+L");
    view->AppendMenu(MF_STRING, ID_VIEW_SEARCHBAR, "探索ﾊﾞｰ(&S)\tCtrl+Alt+S");
    view->AppendMenu(MF_STRING, ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&B)");
    view->AppendMenu(MF_SEPARATOR);
    view->AppendMenu(MF_STRING, ID_VIEW_PROJECTBAR, "探索ﾂﾘｰ(&T)");
    view->AppendMenu(MF_STRING, ID_VIEW_LOGBAR, "ﾛｸﾞｳｨﾝﾄﾞｳ(&G)");
    view->AppendMenu(MF_STRING, ID_PROJECT_REFRESH, "最新の情報に更新(&R)\tF5");
}

// Adds two popups, edit and image, at the end of the menu bar, so the place of this call among the
// builders decides where both stand.
void BuildImageMenu(CMenu* menu)
{
    CMenu* edit = menu->AppendPopup("編集(&E)");
    edit->AppendMenu(MF_STRING, ID_EDIT_UNDO, "元に戻す(&U)\tCtrl+Z");
    CMenu* image = menu->AppendPopup("画像(&I)");
    image->AppendMenu(MF_STRING, ID_IMAGE_LEVEL, "ﾚﾍﾞﾙ調整(&L)...\tCtrl+L");
    image->AppendMenu(MF_STRING, ID_IMAGE_AUTOLEVEL, "自動ﾚﾍﾞﾙ調整(&A)\tShift+Ctrl+L");
    image->AppendMenu(MF_STRING, ID_IMAGE_AUTOLEVEL_SETTING, "自動ﾚﾍﾞﾙ調整設定(&S)...");
    image->AppendMenu(MF_STRING, ID_IMAGE_AUTOLEVEL_GET, "自動ﾚﾍﾞﾙ調整値取得(&G)\tShift+Ctrl+G");
    image->AppendMenu(MF_SEPARATOR);
    image->AppendMenu(MF_STRING, ID_IMAGE_INVERT, "階調反転(&I)\tCtrl+I");
    image->AppendMenu(MF_STRING, ID_IMAGE_MIRROR, "左右反転(&M)");
    image->AppendMenu(MF_STRING, ID_IMAGE_FLIP, "上下反転(&U)");
    image->AppendMenu(MF_SEPARATOR);
    image->AppendMenu(MF_STRING, ID_IMAGE_INFO, "画像情報(&T)...\tCtrl+T");
    image->AppendMenu(MF_STRING, ID_IMAGE_BLINK, "ﾌﾞﾘﾝｸｺﾝﾊﾟﾚｰﾀ(&B)...");
}

// Adds the search and the settings popup. The search commands stand in the same order as on the
// search bar registered below, so a new step belongs in both lists.
void BuildSearchMenu(CMenu* menu)
{
    CMenu* search = menu->AppendPopup("探索(&P)");
    search->AppendMenu(MF_STRING, ID_SEARCH_DARKFLAT, "ﾀﾞｰｸ/ﾌﾗｯﾄ補正(&D)...");
    search->AppendMenu(MF_STRING, ID_SEARCH_MATCHING, "画像ﾏｯﾁﾝｸﾞ(&T)...");
    search->AppendMenu(MF_STRING, ID_SEARCH_POSITIONADJUST, "位置合わせ(&P)...");
    search->AppendMenu(MF_STRING, ID_SEARCH_SKYADJUST, "ｽｶｲﾚﾍﾞﾙ調整(&L)...");
    search->AppendMenu(MF_STRING, ID_SEARCH_MASKPATTERN, "ﾏｽｸﾊﾟﾀｰﾝ処理(&M)...");
    search->AppendMenu(MF_SEPARATOR);
    search->AppendMenu(MF_STRING, ID_SEARCH_FIRST, "1次探索(&1)...");
    search->AppendMenu(MF_STRING, ID_SEARCH_SECOND, "2次探索(&2)...");
    search->AppendMenu(MF_STRING, ID_SEARCH_ASTROMETRY, "精測(&A)...");
    search->AppendMenu(MF_SEPARATOR);
    search->AppendMenu(MF_STRING, ID_SEARCH_ORBIT, "軌道決定/同定(&O)...");
    search->AppendMenu(MF_STRING, ID_SEARCH_STARCHART, "星図表示(&C)...");
    search->AppendMenu(MF_SEPARATOR);
    search->AppendMenu(MF_STRING, ID_SEARCH_WIZARD, "探索ｳｨｻﾞｰﾄﾞ(&W)...");
    // The popups of this file use the letters F, E, I, V, P, S, W and H on the menu bar; a further
    // popup needs another one.
    CMenu* settings = menu->AppendPopup("設定(&S)");
    settings->AppendMenu(MF_STRING, ID_SEARCH_SETTING, "探索設定(&S)...");
    settings->AppendMenu(MF_STRING, ID_ENV_SETTING, "環境設定(&E)...");
}

void BuildWindowMenu(CMenu* menu, bool image)
{
    CMenu* window = menu->AppendPopup("ｳｨﾝﾄﾞｳ(&W)");
    // The separator belongs to the zoom group and is added only with it; otherwise the popup would
    // begin with a line.
    if (image) {
        window->AppendMenu(MF_STRING, ID_ZOOM_IN, "ｽﾞｰﾑｲﾝ(&I)\tCtrl++");
        window->AppendMenu(MF_STRING, ID_ZOOM_OUT, "ｽﾞｰﾑｱｳﾄ(&O)\tCtrl+-");
        window->AppendMenu(MF_SEPARATOR);
    }
    window->AppendMenu(MF_STRING, ID_WINDOW_CASCADE, "重ねて表示(&C)");
    window->AppendMenu(MF_STRING, ID_WINDOW_TILE_HORZ, "並べて表示(&T)");
    window->AppendMenu(MF_STRING, ID_WINDOW_NEXT, "次のｳｨﾝﾄﾞｳ(&N)\tAlt+F6");
}

void BuildHelpMenu(CMenu* menu)
{
    CMenu* help = menu->AppendPopup("ﾍﾙﾌﾟ(&H)");
    help->AppendMenu(MF_STRING, ID_HELP, "ﾍﾙﾌﾟ(&H)\tF1");
    help->AppendMenu(MF_STRING, ID_HOME_PAGE, "ﾎｰﾑﾍﾟｰｼﾞ(&W)");
    help->AppendMenu(MF_SEPARATOR);
    help->AppendMenu(MF_STRING, ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

// Holds no data. The constructor does the work, so defining one object fills the icon, menu and
// toolbar registries.
struct Registration {
    Registration()
    {
        // The program's icon and its image windows' (pictures of our own,
        // in icons/).
        RegisterIconResource(IDR_MAINFRAME, [] { return QIcon(QStringLiteral(":/icons/program.svg")); });
        // The icon is passed as a function, so this constructor builds no QIcon itself while
        // static objects are still being set up, ahead of the application object.
        RegisterIconResource(IDR_VRKAPPTYPE, [] { return QIcon(QStringLiteral(":/icons/image-document.svg")); });
        // The builders append, so the order of the calls is the order on the menu bar: file, view,
        // search, settings, window, help.
        RegisterMenuResource(IDR_MAINFRAME, [](CMenu* menu) {
            BuildFileMenu(menu, false);
            BuildViewMenu(menu);
            BuildSearchMenu(menu);
            BuildWindowMenu(menu, false);
            BuildHelpMenu(menu);
        });
        // With true, the file popup gains close, save and save as, and the window popup gains the
        // zoom commands. Edit and image come between file and view.
        RegisterMenuResource(IDR_VRKAPPTYPE, [](CMenu* menu) {
            BuildFileMenu(menu, true);
            BuildImageMenu(menu);
            BuildViewMenu(menu);
            BuildSearchMenu(menu);
            BuildWindowMenu(menu, true);
            BuildHelpMenu(menu);
        });
        // Buttons from left to right, with 0 between the groups. The id of a button is also its
        // key in the string table for prompt and tool tip, so a new button needs an entry there.
        RegisterToolBarResource(IDR_FILEBAR, {ID_SEARCH_OPEN, 0, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, 0, ID_EDIT_UNDO});
        RegisterToolBarResource(IDR_WINDOWBAR, {ID_VIEW_PROJECTBAR, ID_VIEW_LOGBAR, 0, ID_ZOOM_IN, ID_ZOOM_OUT});
        // The slider's id stands in no menu of this file, unlike the other ids of this bar.
        RegisterToolBarResource(IDR_LEVELBAR, {ID_IMAGE_LEVEL, 0, ID_IMAGE_AUTOLEVEL, ID_IMAGE_AUTOLEVEL_GET, 0,
                                               ID_IMAGE_AUTOLEVEL_SETTING, 0, ID_IMAGE_LEVEL_SLIDER});
        RegisterToolBarResource(IDR_SEARCHBAR,
                                {ID_SEARCH_DARKFLAT, 0, ID_SEARCH_MATCHING, ID_SEARCH_POSITIONADJUST, ID_SEARCH_SKYADJUST,
                                 ID_SEARCH_MASKPATTERN, 0, ID_SEARCH_FIRST, ID_SEARCH_SECOND, 0, ID_SEARCH_ASTROMETRY, 0,
                                 ID_SEARCH_ORBIT, 0, ID_SEARCH_STARCHART, 0, ID_SEARCH_WIZARD});
    }
};
// Nothing reads this object; it exists for its constructor, which runs during static
// initialisation. The order between source files is not fixed then, so no other static object may
// count on these resources being there.
const Registration kRegistration;

// Each row ends with x, y, width and height inside the template's 400 by 76. The buttons end at 62
// + 12 = 74, and the space from 4 to 62 below the gripper has no item here.
const DialogItemTemplate kLogBarItems[] = {
    {IDC_LOGBAR_GRIPPER, DialogItemKind::Static, "", WS_VISIBLE, 0, 0, 400, 4},
    {IDC_LOGBAR_LOG, DialogItemKind::Button, "探索ﾛｸﾞ(&S)", WS_TABSTOP, 4, 62, 40, 12},
    {IDC_LOGBAR_RESULT, DialogItemKind::Button, "結果(&R)", WS_TABSTOP, 46, 62, 40, 12},
    {IDC_LOGBAR_CLEAR, DialogItemKind::Button, "消去(&C)", WS_VISIBLE | WS_TABSTOP, 352, 62, 40, 12},
};

// The text fills a box with even margins in the 200 by 100 template: 10 + 180 + 10 across and 20 +
// 60 + 20 down.
const DialogItemTemplate kSplashItems[] = {
    {IDC_SPLASH_PICTURE, DialogItemKind::Static, "Varkolin Pro\n\n小惑星・彗星の探索", WS_VISIBLE | SS_CENTER, 10, 20,
     180, 60},
};

// The memory rows are 12 apart, with the label at x 10 and the right-aligned figure from 100 to
// 200. The labels share id 0 and cannot be told apart by id, so an item whose text is to change
// needs its own.
const DialogItemTemplate kAboutItems[] = {
    {IDC_ABOUT_NAME, DialogItemKind::Static, "Varkolin Pro (vrkapp)", WS_VISIBLE, 10, 8, 200, 10},
    {IDC_ABOUT_VERSION, DialogItemKind::Static, "Version 1.0", WS_VISIBLE, 10, 20, 200, 10},
    {IDC_ABOUT_UPDATER, DialogItemKind::Static, "", WS_VISIBLE, 10, 32, 200, 10},
    {0, DialogItemKind::Static, "物理メモリ:", WS_VISIBLE, 10, 48, 80, 10},
    {IDC_MEM_PHYSICAL, DialogItemKind::Static, "", WS_VISIBLE | SS_RIGHT, 100, 48, 100, 10},
    {0, DialogItemKind::Static, "空き物理メモリ:", WS_VISIBLE, 10, 60, 80, 10},
    {IDC_MEM_FREE, DialogItemKind::Static, "", WS_VISIBLE | SS_RIGHT, 100, 60, 100, 10},
    {0, DialogItemKind::Static, "画像使用メモリ:", WS_VISIBLE, 10, 72, 80, 10},
    {IDC_MEM_IMAGES, DialogItemKind::Static, "", WS_VISIBLE | SS_RIGHT, 100, 72, 100, 10},
    {0, DialogItemKind::Static, "スワップファイル:", WS_VISIBLE, 10, 84, 80, 10},
    {IDC_MEM_SWAP, DialogItemKind::Static, "", WS_VISIBLE | SS_RIGHT, 100, 84, 100, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 160, 102, 50, 14},
};

// The log bar is a child window that lives inside another; the splash and about boxes are popups
// centred by DS_CENTER. The item tables have to be defined above this one.
const DialogTemplate kTemplates[] = {
    {IDD_LOGBAR, WS_CHILD | WS_VISIBLE, 0, 0, 400, 76, "ﾛｸﾞ", kLogBarItems},
    {IDD_SPLASH, WS_POPUP | DS_CENTER, 0, 0, 200, 100, "", kSplashItems},
    {IDD_ABOUTBOX, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 220, 122,
     "バージョン情報", kAboutItems},
};
// Defined after the table it reads, because the objects of one source file are initialised from
// top to bottom.
const CDialogTemplateRegistration kTemplateRegistration(kTemplates);

}  // namespace
