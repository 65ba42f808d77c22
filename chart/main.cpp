// vrkmap: the star-chart program.
#include "CChartApp.h"
#include "CWnd.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// With VRKMAP_SCREENSHOT set to a PNG path the program saves a picture of
// its main window after VRKMAP_SCREENSHOT_DELAY milliseconds (default 3000)
// and ends (docs/screenshots.md).
void ArrangeScreenshot()
{
    const char* path = std::getenv("VRKMAP_SCREENSHOT");
    if (!path || !*path) {
        return;
    }
    const char* delayText = std::getenv("VRKMAP_SCREENSHOT_DELAY");
    const int delay = delayText ? std::atoi(delayText) : 3000;
    const QString file = QString::fromUtf8(path);
    QTimer::singleShot(delay > 0 ? delay : 3000, [file] {
        CWnd* main = AfxGetMainWnd();
        QWidget* window = main ? main->GetWidget() : nullptr;
        if (!window || !window->grab().save(file, "PNG")) {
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
