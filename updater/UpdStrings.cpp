// The string table of qcxupd, in the chain of string tables from the moment
// the library is loaded.
#include "StringTable.h"
#include "UpdResource.h"

namespace {

// The update servers' host names are settings of the deployment (the
// values "Server" and "TestServer" of the dialog's key); these are the
// URLs used when none is set.
const StringTableEntry kStrings[] = {
    {IDS_UPDATE_KEY, "Dialog\\Update"},
    {IDS_UPDATE_URL, "http://update.quenwick.example/products/vrkapp/data/vrkmap.ini"},
    {IDS_UPDATE_TEST_URL, "http://test.update.quenwick.example/products/vrkapp/data/vrkmap.ini"},
    {IDS_UPDATE_BAD_URL, "サーバから不正な情報を取得しました。"},
    {IDS_UPDATE_ACCESS_FAILED,
     "インターネットへのアクセスに失敗しました。ネットワーク(TCP/IP)の設定を確認してください。"},
    {IDS_UPDATE_DOWNLOAD_FAILED, "データのダウンロードに失敗しました。"},
    {IDS_UPDATE_NO_TEMP_FILE, "一時ファイルを作成できません。"},
    {IDS_UPDATE_BAD_CONTROL_DATA, "サーバから不正な軌道要素データを取得しました。"},
    {IDS_UPDATE_NO_NETWORK, "ネットワークを使用できません。ネットワーク(TCP/IP)の設定を確認してください。"},
    {IDS_UPDATE_NO_CONNECTION, "サーバに接続できません。インターネットへの接続が完了しているか確認してください。"},
    {IDS_UPDATE_CONTROL_KEY, "VRKMAP10-DATA-UPDATE-1.0"},
    {IDS_UPDATE_BAD_CONTROL_FILE, "正しい更新ファイルではないか、またはファイルが壊れています。"},
    {IDS_UPDATE_LATEST, "すでに最新のデータがインストールされています。"},
    {IDS_UPDATE_COMMUNICATING, "ｻｰﾊﾞと交信中..."},
    {IDS_UPDATE_DONE, "ﾃﾞｰﾀの更新が完了しました。"},
    {IDS_UPDATE_NOT_DONE, "ﾃﾞｰﾀは更新されていません。"},
    {IDS_UPDATE_NO_TEMP_FOLDER, "一時ディレクトリが作成できません。"},
    {IDS_UPDATE_BAD_DATA_URL, "更新データのURLが間違っています。"},
    {IDS_UPDATE_WRITE_FAILED, "ファイルの書き込みに失敗しました。"},
    {IDS_UPDATE_DOWNLOADING, "%sﾃﾞｰﾀをﾀﾞｳﾝﾛｰﾄﾞ中..."},
    {IDS_UPDATE_INSTALLING, "%sﾃﾞｰﾀをｲﾝｽﾄｰﾙ中..."},
    {IDS_UPDATE_NOT_GZIP, "ダウンロードしたファイルをオープンできません。"},
    {IDS_UPDATE_TARGET_NOT_OPENED, "更新先ファイルを書き込み用にオープンできません。"},
    {IDS_UPDATE_INFLATE_FAILED, "ダウンロードしたファイルの読み込みに失敗しました。"},
    {IDS_UPDATE_TARGET_WRITE_FAILED, "更新先ファイルの書き込みに失敗しました。"},
    {IDS_UPDATE_CANCEL, "ｷｬﾝｾﾙ"},
    {IDS_UPDATE_CLOSE, "閉じる(&C)"},
    {IDS_UPDATE_CANCELLED, "更新処理は中断されました。"},
    {IDS_UPDATE_DATE, "%04d年%02d月%02d日"},
    {IDS_UPDATE_NO_DATE, "----年--月--日"},
    {IDS_UPDATE_COUNT, "天体数 ： %d"},
    {IDS_UPDATE_NO_COUNT, "天体数 ： ----"},
    {IDS_UPDATE_NO_ITEMS, "更新ファイルに軌道要素データの項目がありません。"},
    {IDS_UPDATE_TIMED_OUT, "サーバからの更新ファイルの受信が時間内に終わりませんでした。時間をおいて、もう一度実行してください。"},
};

const CStringTableRegistration registration(kStrings);

}  // namespace
