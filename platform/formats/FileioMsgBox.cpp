#include "FileioMsgBox.h"

#include "MessageBox.h"

#include <cerrno>
#include <cstring>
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

std::string FileioSystemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "ディスクの空き容量が不足しています。";
    case EROFS:
        return "読み取り専用のディスクには書き込めません。";
    case EACCES:
    case EPERM:
        return "アクセスが拒否されました。";
    case EIO:
        return "ディスクの入出力エラーが発生しました。";
    case ENOENT:
        return "ファイルまたはフォルダが見つかりません。";
    case ELOOP:
    case ENOTDIR:
        return "フォルダの名前にリンクまたはファイルがあります。";
    case EISDIR:
        return "ファイルの名前にフォルダがあります。";
    case EWOULDBLOCK:
        return "他のプログラムが使用中です。";
    case EMFILE:
    case ENFILE:
        return "開いているファイルが多すぎます。";
    case EFBIG:
        return "ファイルが大きすぎます。";
    default: {
        char buffer[256] = {};
        // The GNU form returns the text, in buffer or its own.
        const char* text = ::strerror_r(error, buffer, sizeof buffer);
        return "システムエラー " + std::to_string(error) + " (" + (text ? text : "") + ")";
    }
    }
}

int FileioMsgBoxWithCause(HWND owner, int code, const char* title, const char* fileName, int error, UINT style)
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
    if (error != 0) {
        text += "\n";
        text += FileioSystemErrorText(error);
    }
    return MessageBox(owner, text.c_str(), title ? title : "", style);
}

int FileioMsgBox(HWND owner, int code, const char* title, const char* fileName, UINT style)
{
    return FileioMsgBoxWithCause(owner, code, title, fileName, 0, style);
}
