// vrkmap: the star-chart program.
#include "CChartApp.h"
#include "CWnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// With VRKMAP_SCREENSHOT set to a PNG path the program saves a picture of
// its main window after VRKMAP_SCREENSHOT_DELAY milliseconds (default 3000)
// and ends (docs/screenshots.md). VRKMAP_SCREENSHOT_COMMAND names a menu
// command (its number) given half-way, and the picture is then of the whole
// screen, so windows the command opens are in it.
void ArrangeScreenshot()
{
    const char* path = std::getenv("VRKMAP_SCREENSHOT");
    if (!path || !*path) {
        return;
    }
    const char* delayText = std::getenv("VRKMAP_SCREENSHOT_DELAY");
    const int delay = delayText ? std::atoi(delayText) : 3000;
    const QString file = QString::fromUtf8(path);
    const char* commandText = std::getenv("VRKMAP_SCREENSHOT_COMMAND");
    const int command = commandText ? std::atoi(commandText) : 0;
    const int wait = delay > 0 ? delay : 3000;
    if (command > 0) {
        QTimer::singleShot(wait / 2, [command] {
            if (CWnd* main = AfxGetMainWnd()) {
                main->SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
            }
        });
    }
    QTimer::singleShot(wait, [file, command] {
        CWnd* main = AfxGetMainWnd();
        QWidget* window = main ? main->GetWidget() : nullptr;
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap picture = command > 0 && screen ? screen->grabWindow(0) : window ? window->grab() : QPixmap();
        if (!window || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "vrkmap: no picture saved to %s\n", file.toUtf8().constData());
        }
        if (main) {
            main->DestroyWindow();
        }
        QCoreApplication::exit(0);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vrkmap"));
    CChartApp theApp;
    ArrangeScreenshot();
    return AfxWinMain(argc, argv);
}
