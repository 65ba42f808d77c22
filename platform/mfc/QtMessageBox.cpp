#include "QtMessageBox.h"

#include "CScopedDialogAnswer.h"
#include "CWinApp.h"
#include "CWnd.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::vector<QMessageBox::StandardButton> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {QMessageBox::Ok, QMessageBox::Cancel};
    case MB_ABORTRETRYIGNORE: return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case MB_YESNOCANCEL: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MB_YESNO: return {QMessageBox::Yes, QMessageBox::No};
    case MB_RETRYCANCEL: return {QMessageBox::Retry, QMessageBox::Cancel};
    default: return {QMessageBox::Ok};
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

bool IsSplash(const QWidget* w)
{
    return w && w->windowType() == Qt::SplashScreen;
}

// The window the box stands over. A window not on the screen (the main
// window while the program starts) is none: a box held to it is one the
// desktop may leave without the keyboard. Nor is a splash window, which
// goes away on its own time and would take the box along.
QWidget* ParentOf(HWND owner)
{
    const auto shown = [](QWidget* w) { return w && w->isVisible() && !IsSplash(w) ? w : nullptr; };
    if (CWnd* wnd = CWnd::FromHandle(owner); wnd && wnd->GetWidget()) {
        if (QWidget* window = shown(wnd->GetWidget()->window())) {
            return window;
        }
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = shown(QApplication::activeWindow())) {
        return active;
    }
    CWnd* main = AfxGetMainWnd();
    return main ? shown(main->GetWidget()) : nullptr;
}

// Qt gives a message box at most half the screen's width (500 pixels at
// most) before it wraps the text, and a Japanese line wraps between any two
// characters, inside a word. A line that fits the widest box Qt allows (the
// screen less 480 pixels, 1000 at most; the whole of a screen of 1024 or
// less) is shown whole: the text is kept as wide as its widest line.
void KeepLinesWhole(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QScreen* screen = box.screen();
    if (!label || !screen || !box.layout()) {
        return;
    }
    const int screenWidth = screen->availableGeometry().width();
    const int widest = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    box.ensurePolished();
    const bool wrap = label->wordWrap();
    label->setWordWrap(false);
    box.layout()->activate();
    const int whole = box.layout()->totalMinimumSize().width();
    const int line = label->minimumSizeHint().width();
    label->setWordWrap(wrap);
    if (whole <= widest) {
        label->setMinimumWidth(line);
    }
}

// A splash window stays above every other window: a box that comes while
// it is up (a question while the program starts) would lie under it, its
// buttons beyond the user's clicks. The splash gives way to the box.
void HideSplashWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (IsSplash(w) && w->isVisible()) {
            w->hide();
        }
    }
}

}  // namespace

void SetUpMessageBox(QMessageBox& box, const MessageBoxRequest& request)
{
    box.setWindowTitle(QString::fromUtf8(request.caption.c_str()));
    box.setText(QString::fromUtf8(request.text.c_str()));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(IconOf(request.type));
    const std::vector<QMessageBox::StandardButton> buttons = ButtonsOf(request.type);
    QMessageBox::StandardButtons set;
    for (QMessageBox::StandardButton b : buttons) {
        set |= b;
    }
    box.setStandardButtons(set);
    std::size_t index = 0;
    if ((request.type & MB_DEFMASK) == MB_DEFBUTTON2) {
        index = 1;
    } else if ((request.type & MB_DEFMASK) == MB_DEFBUTTON3) {
        index = 2;
    }
    box.setDefaultButton(buttons[index < buttons.size() ? index : 0]);
    KeepLinesWhole(box);
}

int MessageBoxAnswer(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

int ShowQtMessageBox(const MessageBoxRequest& request)
{
    const int limitMs = ModalLoopLimitMs();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !SomeoneCanAnswer()) {
        std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
        return DefaultMessageBoxAnswer(request.type);
    }
    HideSplashWindows();
    QMessageBox box(ParentOf(request.owner));
    SetUpMessageBox(box, request);
    // Once it is on the screen the box asks for the keyboard: at the start
    // no window of the program has it yet, and a splash window that goes
    // away takes it along.
    QTimer::singleShot(0, &box, [&box] {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            box.raise();
        }
        box.activateWindow();
    });
    QTimer limit;
    if (limitMs > 0) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &box, [&box, &request, limitMs] {
            std::fprintf(stderr, "message box \"%s\": nobody answered within %d ms\n", request.text.c_str(), limitMs);
            box.reject();
        });
        limit.start(limitMs);
    }
    box.exec();
    return MessageBoxAnswer(box.standardButton(box.clickedButton()));
}
