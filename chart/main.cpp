// vrkmap: the star-chart program.
#include "CChartApp.h"
#include "StartupScreenshot.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vrkmap"));
    CChartApp theApp;
    // VRKMAP_SCREENSHOT (docs/screenshots.md).
    ArrangeStartupScreenshot("VRKMAP", 3000);
    return AfxWinMain(argc, argv);
}
