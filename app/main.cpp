// vrkapp: the main search program.
#include "CVrkappApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vrkapp"));
    // The application object lives inside the Qt application's lifetime.
    CVrkappApp theApp;
    return AfxWinMain(argc, argv);
}
