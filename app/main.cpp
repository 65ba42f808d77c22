// vrkapp: the main search program.
#include "CVrkappApp.h"
#include "StartupScreenshot.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vrkapp"));
    // The application object lives inside the Qt application's lifetime.
    CVrkappApp theApp;
    // VRKAPP_SCREENSHOT (docs/screenshots.md).
    ArrangeStartupScreenshot("VRKAPP", 2000);
    return AfxWinMain(argc, argv);
}
