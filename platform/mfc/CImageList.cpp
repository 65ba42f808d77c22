/*
 * Keeps icons in a vector that only grows, so an index once handed out stays valid, and turns file
 * paths into indices of one shared list. GetFileIconIndex sorts the path into folder, existing
 * file or neither, builds a text key for its picture, and adds the icon only when the key is new.
 * GetSystemImageList returns that same list, so the indices are to be used with it.
 */
#include "CImageList.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>

#include <map>

int CImageList::Add(const QIcon& icon)
{
    icons_.push_back(icon);
    return static_cast<int>(icons_.size()) - 1;
}

QIcon CImageList::GetIcon(int index) const
{
    return index >= 0 && index < GetImageCount() ? icons_[static_cast<std::size_t>(index)] : QIcon();
}

namespace {

struct SystemIcons {
    CImageList list;
    std::map<QString, int> byKey;  // picture name (or type) -> index
};

SystemIcons& System()
{
    // Built on the first call and kept until the program ends, so the pointer from
    // GetSystemImageList stays good between calls.
    static SystemIcons icons;
    return icons;
}

}  // namespace

CImageList* GetSystemImageList()
{
    return &System().list;
}

int GetFileIconIndex(const char* path, BOOL open)
{
    SystemIcons& sys = System();
    const QFileInfo info(QString::fromUtf8(path ? path : ""));
    QString key;
    QIcon icon;
    // Pictures need a GUI application; without one every path shares an
    // empty picture per kind.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (info.isDir()) {
        key = open ? QStringLiteral("folder-open") : QStringLiteral("folder");
        if (gui) {
            QFileIconProvider provider;
            icon = open ? QIcon::fromTheme(QStringLiteral("folder-open"), provider.icon(QFileIconProvider::Folder))
                        : provider.icon(QFileIconProvider::Folder);
        }
    } else if (info.exists()) {
        // Lower case lets A.TXT and b.txt share the key file:txt, unless a named icon replaces it
        // below.
        const QString suffix = info.suffix().toLower();
        key = QStringLiteral("file:") + suffix;
        if (gui) {
            QFileIconProvider provider;
            icon = provider.icon(info);
            // A named icon is keyed by its name, so two file types drawn with the same one get one
            // index.
            if (!icon.name().isEmpty()) {
                key = QStringLiteral("icon:") + icon.name();
            }
        }
    } else {
        key = QStringLiteral("file:");
        if (gui) {
            icon = QFileIconProvider().icon(QFileIconProvider::File);
        }
    }
    const auto found = sys.byKey.find(key);
    if (found != sys.byKey.end()) {
        return found->second;
    }
    const int index = sys.list.Add(icon);
    sys.byKey.emplace(key, index);
    return index;
}
