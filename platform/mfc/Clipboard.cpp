#include "Clipboard.h"

#include "PackedDib.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <cstring>
#include <optional>
#include <string>

namespace {

struct State {
    bool open = false;
    bool emptied = false;
    std::optional<std::string> text;
    std::optional<QImage> image;
};

State& Clip()
{
    static State state;
    return state;
}

}  // namespace

BOOL OpenClipboard(HWND)
{
    State& s = Clip();
    if (s.open || !qobject_cast<QGuiApplication*>(QGuiApplication::instance())) {
        return FALSE;
    }
    s = State{};
    s.open = true;
    return TRUE;
}

BOOL EmptyClipboard()
{
    State& s = Clip();
    if (!s.open) {
        return FALSE;
    }
    s.emptied = true;
    s.text.reset();
    s.image.reset();
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL mem)
{
    State& s = Clip();
    if (!s.open || (format != CF_TEXT && format != CF_DIB) || !mem) {
        return nullptr;
    }
    if (format == CF_DIB) {
        QImage image = ImageFromPackedDib(GlobalLock(mem), GlobalSize(mem));
        GlobalUnlock(mem);
        if (image.isNull()) {
            return nullptr;
        }
        s.image = std::move(image);
        GlobalFree(mem);
        return mem;
    }
    const char* bytes = static_cast<const char*>(GlobalLock(mem));
    const std::size_t size = GlobalSize(mem);
    s.text = std::string(bytes, bytes ? strnlen(bytes, size) : 0);
    GlobalUnlock(mem);
    // The text is kept as a copy; the block is the clipboard's to free.
    GlobalFree(mem);
    return mem;
}

BOOL CloseClipboard()
{
    State& s = Clip();
    if (!s.open) {
        return FALSE;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (s.image) {
        clipboard->setImage(*s.image);
    } else if (s.text) {
        clipboard->setText(QString::fromUtf8(s.text->data(), static_cast<qsizetype>(s.text->size())));
    } else if (s.emptied) {
        clipboard->clear();
    }
    s = State{};
    return TRUE;
}
