/*
 * Finds the icon of a command by trying three sources in turn: the desktop theme, a picture in the
 * program's resources, and a drawn letter. CommandIcon goes through all three, while
 * HasCommandPicture reports whether one of the first two delivered. Icons are looked up anew on
 * each call, but the choice of theme is made once for the run. The Qt application object must
 * exist first, since a QPixmap needs it.
 */
#include "CommandIcons.h"

#include "FrameDefs.h"
#include "Resource.h"
#include "StringTable.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

namespace {

struct CommandPicture {
    UINT id;
    const char* theme;  // a standard icon name of the desktop theme, or null
    const char* own;    // a picture in app/icons/ (resource :/icons/), or null
};

// Each row names one source and leaves the other null. A command without a row gets its letter.
const CommandPicture kPictures[] = {
    {ID_SEARCH_OPEN, "folder-open", nullptr},
    {ID_FILE_OPEN, "document-open", nullptr},
    {ID_FILE_SAVE, "document-save", nullptr},
    {ID_FILE_SAVE_AS, "document-save-as", nullptr},
    {ID_EDIT_UNDO, "edit-undo", nullptr},
    {ID_VIEW_PROJECTBAR, "sidebar-show", nullptr},
    {ID_VIEW_LOGBAR, nullptr, "log-window"},
    {ID_ZOOM_IN, "zoom-in", nullptr},
    {ID_ZOOM_OUT, "zoom-out", nullptr},
    {ID_IMAGE_LEVEL, nullptr, "level"},
    {ID_IMAGE_AUTOLEVEL, nullptr, "auto-level"},
    {ID_IMAGE_AUTOLEVEL_GET, nullptr, "auto-level-get"},
    {ID_IMAGE_AUTOLEVEL_SETTING, nullptr, "auto-level-setting"},
    {ID_SEARCH_DARKFLAT, nullptr, "dark-flat"},
    {ID_SEARCH_MATCHING, nullptr, "matching"},
    {ID_SEARCH_POSITIONADJUST, nullptr, "position-adjust"},
    {ID_SEARCH_SKYADJUST, nullptr, "sky-adjust"},
    {ID_SEARCH_MASKPATTERN, nullptr, "mask-pattern"},
    {ID_SEARCH_FIRST, nullptr, "first-search"},
    {ID_SEARCH_SECOND, nullptr, "second-search"},
    {ID_SEARCH_ASTROMETRY, nullptr, "astrometry"},
    {ID_SEARCH_ORBIT, nullptr, "orbit"},
    {ID_SEARCH_STARCHART, nullptr, "star-chart"},
    {ID_SEARCH_WIZARD, nullptr, "wizard"},
};

const CommandPicture* Find(UINT id)
{
    for (const CommandPicture& p : kPictures) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

bool ThemeHas(const QString& name)
{
    return QIcon::hasThemeIcon(name) || QIcon::hasThemeIcon(name + QStringLiteral("-symbolic"));
}

// A theme icon: the full-colour name, else the symbolic one. A desktop
// without a theme of standard icons (a bare X server, the offscreen
// platform) gets Adwaita's.
QIcon ThemeIcon(const char* name)
{
    // The initialiser runs once, at the first theme icon asked for, because search paths and theme
    // name hold for the whole program. "document-open" serves as the probe for a usable theme.
    static const bool themeChosen = [] {
        if (!ThemeHas(QStringLiteral("document-open"))) {
            // Without a desktop's platform theme Qt looks only in its own
            // resources: the system's icon folders are added.
            QStringList paths = QIcon::themeSearchPaths();
            for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                               QStringLiteral("icons"),
                                                               QStandardPaths::LocateDirectory)) {
                if (!paths.contains(dir)) {
                    paths.append(dir);
                }
            }
            QIcon::setThemeSearchPaths(paths);
            // Probed again with the added folders, so Adwaita replaces the theme only when that
            // one still lacks the icon.
            if (!ThemeHas(QStringLiteral("document-open"))) {
                QIcon::setThemeName(QStringLiteral("Adwaita"));
            }
        }
        return true;
    }();
    (void)themeChosen;
    const QString plain = QString::fromLatin1(name);
    if (QIcon::hasThemeIcon(plain)) {
        return QIcon::fromTheme(plain);
    }
    // The result may be a null icon; Picture tests for that and goes on to the next source.
    return QIcon::fromTheme(plain + QStringLiteral("-symbolic"));
}

// The command's mnemonic letter in a small frame: the tip's first letter.
QIcon LetterIcon(UINT id)
{
    // Stays "?" when the command has no string or its tip is empty.
    QString label = QStringLiteral("?");
    if (const char* text = FindString(id)) {
        const QString s = QString::fromUtf8(text);
        const int nl = s.indexOf(QLatin1Char('\n'));
        // The tip is the part after the line break: "Shows the list\nOpen" gives "O". Without a
        // break the whole string serves as the tip.
        const QString tip = nl < 0 ? s : s.mid(nl + 1);
        if (!tip.isEmpty()) {
            label = tip.left(1);
        }
    }
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(80, 80, 80));
    // A one-pixel outline reaches one pixel beyond the given size, so 15 x 14 just fills the 16 x
    // 15 picture.
    painter.drawRect(0, 0, 15, 14);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 128));
    painter.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, label);
    return QIcon(pixmap);
}

QIcon Picture(const CommandPicture& p)
{
    if (p.theme) {
        const QIcon icon = ThemeIcon(p.theme);
        if (!icon.isNull()) {
            return icon;
        }
    }
    if (p.own) {
        const QString path = QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(p.own));
        // QIcon made from a file name is not null even when the file is missing, so without this
        // test an empty icon would keep the letter from being drawn.
        if (QFile::exists(path)) {
            return QIcon(path);
        }
    }
    return QIcon();
}

}  // namespace

QIcon CommandIcon(UINT id)
{
    if (const CommandPicture* p = Find(id)) {
        const QIcon icon = Picture(*p);
        if (!icon.isNull()) {
            return icon;
        }
    }
    return LetterIcon(id);
}

bool HasCommandPicture(UINT id)
{
    // Asks Picture directly, because CommandIcon would hide a missing picture behind the letter.
    const CommandPicture* p = Find(id);
    return p && !Picture(*p).isNull();
}
