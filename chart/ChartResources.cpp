// The menus, the display toolbar, the dialog templates and the string table
// of vrkmap.
#include "CMenu.h"
#include "Cursors.h"
#include "ChartResource.h"
#include "DialogTemplate.h"
#include "FrameDefs.h"
#include "Icons.h"
#include "MenuResource.h"
#include "StringTable.h"
#include "WindowDefs.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

void BuildMainMenu(CMenu* menu)
{
    CMenu* file = menu->AppendPopup("ﾌｧｲﾙ(&F)");
    file->AppendMenu(MF_STRING, ID_FILE_OPEN, "開く(&O)...\tCtrl+O");
    file->AppendMenu(MF_STRING, ID_RELOAD, "再読み込み(&R)...");
    file->AppendMenu(MF_SEPARATOR);
    file->AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "最近使ったﾌｧｲﾙ");
    file->AppendMenu(MF_SEPARATOR);
    file->AppendMenu(MF_STRING, ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)");

    CMenu* edit = menu->AppendPopup("編集(&E)");
    edit->AppendMenu(MF_STRING, ID_EDIT_COPY, "ｺﾋﾟｰ(&C)\tCtrl+C");
    edit->AppendMenu(MF_STRING, ID_COMMAND_INPUT, "ｺﾏﾝﾄﾞ入力(&I)...\tCtrl+Space");

    CMenu* view = menu->AppendPopup("表示(&V)");
    view->AppendMenu(MF_STRING, ID_RESET_CHART, "初期状態に戻す(&R)");
    view->AppendMenu(MF_STRING, ID_ZOOM_IN, "拡大(&I)\tPgUp");
    view->AppendMenu(MF_STRING, ID_ZOOM_OUT, "縮小(&O)\tPgDown");
    view->AppendMenu(MF_SEPARATOR);
    view->AppendMenu(MF_STRING, ID_VIEW_UPRIGHT, "正立(&U)");
    view->AppendMenu(MF_STRING, ID_VIEW_TURN180, "180度回転(&T)");
    view->AppendMenu(MF_STRING, ID_VIEW_MIRROR, "左右反転(&M)");
    view->AppendMenu(MF_STRING, ID_VIEW_UPSIDEDOWN, "上下反転(&D)");
    view->AppendMenu(MF_SEPARATOR);
    view->AppendMenu(MF_STRING, ID_RADEC_GRID, "赤経赤緯線(&G)");
    view->AppendMenu(MF_STRING, ID_FIELD_FRAME, "写野角(&F)");
    view->AppendMenu(MF_STRING, ID_PLANET_NAMES, "惑星名(&P)");
    view->AppendMenu(MF_STRING, ID_DEEPSKY_MARKS, "星雲団(&S)");
    view->AppendMenu(MF_STRING, ID_DEEPSKY_NUMBERS, "星雲団名(&N)");
    view->AppendMenu(MF_STRING, ID_COMET_NAMES, "彗星名・等級(&C)");
    view->AppendMenu(MF_STRING, ID_MINORPLANET_NAMES, "小惑星名・等級(&A)");
    view->AppendMenu(MF_STRING, ID_OBJECT_NAMES, "移動天体名(&B)");
    view->AppendMenu(MF_STRING, ID_EPHEMERIS, "位置推算(&E)...");
    view->AppendMenu(MF_SEPARATOR);
    CMenu* move = view->AppendPopup("表示方向(&W)");
    move->AppendMenu(MF_STRING, ID_SCROLL_UP, "上へ\tUp");
    move->AppendMenu(MF_STRING, ID_SCROLL_DOWN, "下へ\tDown");
    move->AppendMenu(MF_STRING, ID_SCROLL_LEFT, "左へ\tLeft");
    move->AppendMenu(MF_STRING, ID_SCROLL_RIGHT, "右へ\tRight");

    CMenu* elements = menu->AppendPopup("軌道要素(&O)");
    elements->AppendMenu(MF_STRING, ID_COMET_ADD, "彗星軌道要素追加(&1)...");
    elements->AppendMenu(MF_STRING, ID_COMET_EDIT, "彗星軌道要素編集(&2)...");
    elements->AppendMenu(MF_STRING, ID_COMET_DELETE, "彗星軌道要素削除(&3)...");
    elements->AppendMenu(MF_SEPARATOR);
    elements->AppendMenu(MF_STRING, ID_MINORPLANET_ADD, "小惑星軌道要素追加(&4)...");
    elements->AppendMenu(MF_STRING, ID_MINORPLANET_EDIT, "小惑星軌道要素編集(&5)...");
    elements->AppendMenu(MF_STRING, ID_MINORPLANET_DELETE, "小惑星軌道要素削除(&6)...");
    elements->AppendMenu(MF_SEPARATOR);
    elements->AppendMenu(MF_STRING, ID_ELEMENT_UPDATE, "軌道要素ﾃﾞｰﾀ更新(&U)...");

    CMenu* help = menu->AppendPopup("ﾍﾙﾌﾟ(&H)");
    help->AppendMenu(MF_STRING, ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

const struct Registration {
    Registration()
    {
        RegisterMenuResource(IDR_CHARTTYPE, BuildMainMenu);
        // The program's icon (a picture of our own, icons/chart.svg).
        RegisterIconResource(IDR_CHARTTYPE, [] { return QIcon(QStringLiteral(":/chart/icons/chart.svg")); });
        // The chart's cursor: cross hairs open at the centre with a ring, for
        // pointing at an object; white on a dark outline, seen on the black
        // sky and on light pictures.
        RegisterCursorResource(IDC_CHART_CURSOR, [] {
            QPixmap pixmap(32, 32);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing, false);
            for (const auto& [colour, width] : {std::pair{QColor(0, 0, 0), 3}, std::pair{QColor(255, 255, 255), 1}}) {
                p.setPen(QPen(colour, width));
                p.setBrush(Qt::NoBrush);
                p.drawLine(15, 1, 15, 10);
                p.drawLine(15, 20, 15, 29);
                p.drawLine(1, 15, 10, 15);
                p.drawLine(20, 15, 29, 15);
                p.drawEllipse(QRect(10, 10, 10, 10));
            }
            p.end();
            return QCursor(pixmap, 15, 15);
        });
        RegisterToolBarResource(IDR_OBJECTBAR, {ID_RESET_CHART, 0, ID_ZOOM_IN, ID_ZOOM_OUT, 0, ID_VIEW_UPRIGHT,
                                                ID_VIEW_TURN180, ID_VIEW_MIRROR, ID_VIEW_UPSIDEDOWN, 0,
                                                ID_OBJECT_NAMES, ID_COMET_NAMES, ID_MINORPLANET_NAMES,
                                                ID_PLANET_NAMES, ID_DEEPSKY_MARKS, ID_DEEPSKY_NUMBERS, 0,
                                                ID_RADEC_GRID, ID_FIELD_FRAME});
    }
} kRegistration;

constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;

const DialogItemTemplate kAboutItems[] = {
    {1100, DialogItemKind::Static, "Varkolin Chart (vrkmap) 1.0", WS_VISIBLE | SS_LEFT, 10, 10, 200, 10},
    {1101, DialogItemKind::Static, "探索した視野と移動天体を星図に表示します。", WS_VISIBLE | SS_LEFT, 10, 26, 200, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 170, 44, 50, 14},
};

const DialogItemTemplate kCommandItems[] = {
    {IDC_COMMAND_TEXT, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 7, 7, 250, 100},
    {1005, DialogItemKind::Static, "戻り値：", WS_VISIBLE | SS_LEFT, 7, 26, 40, 10},
    // Three lines, wrapped at the field's width: a long reply (a satellite's
    // Error, a file name) is read whole.
    {IDC_COMMAND_REPLY, DialogItemKind::Edit, "", WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 48, 24,
     209, 34},
    {IDC_COMMAND_KEEP, DialogItemKind::Button, "ﾋｽﾄﾘｰ保存(&S)", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 66, 80,
     12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 150, 65, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP, 207, 65, 50, 14},
};

const DialogItemTemplate kInfoBarItems[] = {
    {IDW_INFOBAR + 1, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFTNOWORDWRAP, 3, 1, 640, 12},
};

const DialogItemTemplate kObjectInfoItems[] = {
    {IDC_OBJECTINFO_TEXT, DialogItemKind::Static, "", WS_VISIBLE, 4, 4, 293, 154},
    {IDC_OBJECTINFO_COPY, DialogItemKind::Button, "ｺﾋﾟｰ(&C)", WS_VISIBLE | WS_TABSTOP, 190, 162, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "閉じる(&X)", WS_VISIBLE | WS_TABSTOP, 247, 162, 50, 14},
};

const DialogItemTemplate kElementEditItems[] = {
    {IDC_ELEMENT_TEXT, DialogItemKind::Static, "", WS_VISIBLE, 4, 4, 440, 120},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 337, 130, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP, 394, 130, 50, 14},
};

const DialogItemTemplate kElementSearchItems[] = {
    {IDC_ELEMENT_LIST, DialogItemKind::Static, "", WS_VISIBLE, 4, 4, 240, 150},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 137, 160, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP, 194, 160, 50, 14},
};

const DialogItemTemplate kEphemerisItems[] = {
    {5010, DialogItemKind::Static, "開始(UT)", WS_VISIBLE | SS_LEFT, 6, 8, 36, 10},
    {IDC_EPH_START, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 44, 6, 76, 12},
    {5011, DialogItemKind::Static, "間隔(時間)", WS_VISIBLE | SS_LEFT, 128, 8, 42, 10},
    {IDC_EPH_STEP, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 172, 6, 36, 12},
    {5012, DialogItemKind::Static, "行数", WS_VISIBLE | SS_LEFT, 216, 8, 20, 10},
    {IDC_EPH_COUNT, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 238, 6, 30, 12},
    {IDC_EPH_COMPUTE, DialogItemKind::Button, "計算(&C)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 276, 5, 50, 14},
    {IDC_EPH_TEXT, DialogItemKind::Static, "", WS_VISIBLE, 6, 24, 380, 170},
    {IDC_EPH_CHART, DialogItemKind::Button, "星図に表示(&S)", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 6, 200, 90,
     12},
    {IDC_EPH_COPY, DialogItemKind::Button, "ｺﾋﾟｰ(&P)", WS_VISIBLE | WS_TABSTOP, 279, 199, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "閉じる(&X)", WS_VISIBLE | WS_TABSTOP, 336, 199, 50, 14},
};

const DialogTemplate kTemplates[] = {
    {IDD_ABOUTBOX, kPopup, 0, 0, 230, 64, "バージョン情報", kAboutItems},
    {IDD_COMMAND, kPopup, 0, 0, 264, 86, "ｺﾏﾝﾄﾞ入力", kCommandItems},
    {IDD_INFOBAR, WS_CHILD | WS_VISIBLE, 0, 0, 346, 14, "", kInfoBarItems},
    {IDD_OBJECTINFO, kPopup, 0, 0, 301, 182, "移動天体詳細", kObjectInfoItems},
    {IDD_ELEMENT_EDIT, kPopup, 0, 0, 448, 150, "軌道要素", kElementEditItems},
    {IDD_ELEMENT_SEARCH, kPopup, 0, 0, 248, 180, "軌道要素", kElementSearchItems},
    {IDD_EPHEMERIS, kPopup, 0, 0, 392, 219, "位置推算", kEphemerisItems},
};
const CDialogTemplateRegistration kTemplateRegistration(kTemplates);

const StringTableEntry kStrings[] = {
    {AFX_IDS_APP_TITLE, "Varkolin Chart"},
    {AFX_IDS_IDLEMESSAGE, "レディ"},
    {IDR_CHARTTYPE, "Varkolin Chart\n\nvrkapp\nvrkapp ﾌﾟﾛｼﾞｪｸﾄ (*.qpx)\n.qpx\nvrkapp.Document\nvrkapp Document"},
    {IDS_SOCKET_INIT_FAILED, "Windows ｿｹｯﾄの初期化に失敗しました。"},
    {IDS_COMMAND_VALUE, "Command"},
    {IDS_OBJECTINFO_SECTION, "Dialog\\ObjectInfo"},
    {IDS_WINDOWPOS, "WindowPos"},
    {IDS_COMMAND_REFUSED, "星図は次の命令を受け付けませんでした。\r\n%s"},
    {IDS_RELEASE_CENTER_TRACK, "天体の\"常時画面中央\"を解除して、表示方向を変更します。"},
    {IDS_CURSOR_POSITION, "赤経：%s  赤緯：%s"},
    {IDS_FILE_NOT_FOUND, "ファイルが見つかりません。\n%s"},
    {IDS_FILE_UNKNOWN_FORMAT, "ファイルの形式が不明です。\n%s"},
    {IDS_FILE_CANNOT_OPEN, "ファイルを開けません。\n%s"},
    {IDS_CHART_TITLE, "星図"},
    {IDS_ELEMENT_FIX_FAILED, "軌道要素ファイルの修正に失敗しました。"},
    {IDS_ELEMENT_DELETE_FAILED, "軌道要素の削除に失敗しました。"},
    {IDS_NO_OBSERVATIONS, "測定または同定した天体の観測値ファイルが読み込めません。"},
    {IDS_MP_FILE_UNREADABLE, "小惑星の軌道要素ファイルが読み込めません。"},
    {IDS_NO_TIMES, "ファイルに時刻が記録されていません。"},
    {IDS_MP_FILE_GET_BY_UPDATE,
     "軌道要素ファイル (qcxmpl.eld) がありません。\r\n"
     "[軌道要素] メニューの [軌道要素ﾃﾞｰﾀ更新] で入手できます。"},
    {IDS_PROJECT_ID_MISMATCH, "探索ファイル %s に記述されたIDとファイル名が一致しません。"},
    {IDS_MP_CANCELLED, "小惑星の位置計算がキャンセルされました。\r\n既知の小惑星は表示されません。"},
    {IDS_OBJECTINFO_CAPTION, "移動天体詳細 (%s)"},
    {IDS_NO_CENTER_RA, "ファイルに視野中心の赤経が記述されていません。"},
    {IDS_NO_CENTER_DECL, "ファイルに視野中心の赤緯が記述されていません。"},
    {IDS_NO_START_TIME, "ファイルに開始時刻が記述されていません。"},
    {IDS_NO_END_TIME, "ファイルに終了時刻が記述されていません。"},
    {IDS_ORBIT_NO_OBJECT, "軌道が決定されていますが、この軌道から座標を計算できませんでした。"},
    {IDS_OBS_NO_OBJECT, "観測値データを読み込みましたが、座標を計算できませんでした。"},
    {IDS_MP_RECORDS_REFUSED, "小惑星の軌道要素に読めない記録がありました。次の天体は表示されません。%s"},
    {IDS_ORBIT_NOTE, "軌道要素による位置"},
    {IDS_ASTROMETRY_NOTE, "精測結果による位置"},
    {IDS_FILTER_MESSAGE, "小惑星の位置を計算中..."},
    {IDS_COMET_EDIT_TITLE, "彗星軌道要素編集"},
    {IDS_MP_EDIT_TITLE, "小惑星軌道要素編集"},
    {IDS_COMET_DELETE_TITLE, "彗星軌道要素削除"},
    {IDS_MP_DELETE_TITLE, "小惑星軌道要素削除"},

    // Commands: prompt and tool tip.
    {ID_RESET_CHART, "読み込んだ状態に戻します\n初期状態に戻す"},
    {ID_ZOOM_IN, "視野を拡大します\n拡大"},
    {ID_ZOOM_OUT, "視野を縮小します\n縮小"},
    {ID_VIEW_UPRIGHT, "正立で表示します\n正立"},
    {ID_VIEW_TURN180, "180度回転して表示します\n180度回転"},
    {ID_VIEW_MIRROR, "左右反転して表示します\n左右反転"},
    {ID_VIEW_UPSIDEDOWN, "上下反転して表示します\n上下反転"},
    {ID_OBJECT_NAMES, "移動天体名を表示します\n移動天体名"},
    {ID_COMET_NAMES, "彗星名と等級を表示します\n彗星名・等級"},
    {ID_MINORPLANET_NAMES, "小惑星名と等級を表示します\n小惑星名・等級"},
    {ID_PLANET_NAMES, "惑星名を表示します\n惑星名"},
    {ID_DEEPSKY_MARKS, "星雲・星団を表示します\n星雲団"},
    {ID_DEEPSKY_NUMBERS, "星雲・星団の名前を表示します\n星雲団名"},
    {ID_RADEC_GRID, "赤経赤緯線を表示します\n赤経赤緯"},
    {ID_FIELD_FRAME, "写野の枠を表示します\n写野角"},
    {ID_RELOAD, "探索ファイルを読み直します\n再読み込み"},
    {ID_ELEMENT_UPDATE, "軌道要素データを更新します\n軌道要素ﾃﾞｰﾀ更新"},
};
const CStringTableRegistration kStringRegistration(kStrings);

}  // namespace
