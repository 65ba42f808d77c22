// vrkapp: the main search program.
#include "CVrkappApp.h"
#include "CWnd.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// With VRKAPP_SCREENSHOT set to a PNG path the program saves a picture of its
// main window once it has run for VRKAPP_SCREENSHOT_DELAY milliseconds
// (default 2000) and ends (docs/screenshots.md).
void ArrangeScreenshot()
{
    const char* path = std::getenv("VRKAPP_SCREENSHOT");
    if (!path || !*path) {
        return;
    }
    const char* delayText = std::getenv("VRKAPP_SCREENSHOT_DELAY");
    const int delay = delayText ? std::atoi(delayText) : 2000;
    const QString file = QString::fromUtf8(path);
    QTimer::singleShot(delay > 0 ? delay : 2000, [file] {
        CWnd* main = AfxGetMainWnd();
        QWidget* window = main ? main->GetWidget() : nullptr;
        if (!window || !window->grab().save(file, "PNG")) {
            std::fprintf(stderr, "vrkapp: no picture saved to %s\n", file.toUtf8().constData());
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
    QApplication::setApplicationName(QStringLiteral("vrkapp"));
    // The application object lives inside the Qt application's lifetime.
    CVrkappApp theApp;
    ArrangeScreenshot();
    return AfxWinMain(argc, argv);
}
