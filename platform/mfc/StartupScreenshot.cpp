#include "StartupScreenshot.h"

#include "CWinApp.h"
#include "CWnd.h"

#include <QCoreApplication>
#include <QPixmap>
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
    const QString file = QString::fromUtf8(path);
    QTimer::singleShot(delay > 0 ? delay : defaultDelayMs, [file] {
        CWnd* main = AfxGetMainWnd();
        QWidget* window = main ? main->GetWidget() : nullptr;
        if (!window || !window->grab().save(file, "PNG")) {
            std::fprintf(stderr, "%s: no picture saved to %s\n",
                         QCoreApplication::applicationName().toUtf8().constData(),
                         file.toUtf8().constData());
        }
        if (main) {
            main->DestroyWindow();
        }
        QCoreApplication::exit(0);
    });
}
