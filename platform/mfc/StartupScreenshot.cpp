#include "StartupScreenshot.h"

#include "CWinApp.h"
#include "CWnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

void ArrangeStartupScreenshot(const char* envPrefix, int defaultDelayMs)
{
    const std::string prefix(envPrefix);
    const char* path = std::getenv((prefix + "_SCREENSHOT").c_str());
    if (!path || !*path) {
        return;
    }
    const char* delayText = std::getenv((prefix + "_SCREENSHOT_DELAY").c_str());
    const int delay = delayText ? std::atoi(delayText) : defaultDelayMs;
    const int wait = delay > 0 ? delay : defaultDelayMs;
    const char* commandText = std::getenv((prefix + "_SCREENSHOT_COMMAND").c_str());
    const int command = commandText ? std::atoi(commandText) : 0;
    const QString file = QString::fromUtf8(path);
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
        const QPixmap picture = command > 0 && screen ? screen->grabWindow(0)
                                : window             ? window->grab()
                                                     : QPixmap();
        const bool saved = window && picture.save(file, "PNG");
        if (!saved) {
            std::fprintf(stderr, "%s: no picture saved to %s\n",
                         QCoreApplication::applicationName().toUtf8().constData(),
                         file.toUtf8().constData());
        }
        // A message box still open (for example at start-up) runs its own
        // loop over the main window: destroying the window under it would
        // pull the ground from its caller, so the program ends at once.
        if (QApplication::activeModalWidget()) {
            std::fflush(nullptr);
            std::_Exit(saved ? 0 : 1);
        }
        if (main) {
            main->DestroyWindow();
        }
        QCoreApplication::exit(0);
    });
}
