#include "FileioMsgBox.h"

#include "MessageBox.h"

#include <string>

const char* FileioErrorText(int code)
{
    switch (code) {
    case FIO_OPEN_ERROR:
        return "ファイルを開くことができません。";
    case FIO_NOT_FOUND:
        return "ファイルが見つかりません。";
    case FIO_READ_ERROR:
        return "ファイルの読み込み中にエラーが発生しました。";
    case FIO_WRITE_ERROR:
        return "ファイルの書き込み中にエラーが発生しました。";
    case FIO_CREATE_ERROR:
        return "ファイルを作成できません。";
    case FIO_NO_MEMORY:
        return "メモリが不足しています。";
    case FIO_BAD_FORMAT:
        return "ファイルの形式が正しくないか、ファイルが壊れています。";
    case FIO_TRUNCATED:
        return "ファイルが途中で切れています。";
    case FIO_UNSUPPORTED:
        return "この形式のデータは読み込めません。";
    case FIO_BAD_IMAGE:
        return "この画像はこのファイル形式では保存できません。";
    case FIO_OUT_OF_RANGE:
        return "読み込む範囲が画像の外にあります。";
    case FIO_UNREADABLE_TYPE:
        return "このファイル形式は読み込めません。";
    case FIO_SIZE_MISMATCH:
        return "補正用の画像のサイズが画像と一致しません。";
    case FIO_ZERO_IN_FLAT:
        return "フラット画像に0以下の値が含まれています。";
    case FIO_UNWRITABLE_TYPE:
        return "このファイル形式では保存できません。";
    case FIO_CHANGED:
        return "読み込みの途中でファイルが変更されました。";
    default:
        return "ファイルの入出力でエラーが発生しました。";
    }
}

int FileioMsgBox(HWND owner, int code, const char* title, const char* fileName, UINT style)
{
    if (code == FIO_OK || code == FIO_CANCELED) {
        return 0;
    }
    std::string text;
    if (fileName && *fileName) {
        text = fileName;
        text += "\n";
    }
    text += FileioErrorText(code);
    return MessageBox(owner, text.c_str(), title ? title : "", style);
}
