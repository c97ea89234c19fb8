// KVR4-Parameter, the desktop program.
#include "shell/Appmain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("KVR4-Parameter");
    kvr4::TAppForm window;
    window.show();
    return QApplication::exec();
}
