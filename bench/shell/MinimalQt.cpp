// The smallest Qt Widgets program that shows a main window of the desktop program's size
// with a menu: the yardstick of the start-up benchmark. It leaves once the window is shown
// when KVR4PAR_QUIT_WHEN_SHOWN is set, as the desktop program does.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("&File");
    window.resize(632, 434);
    window.show();
    if (std::getenv("KVR4PAR_QUIT_WHEN_SHOWN") != nullptr) {
        QTimer::singleShot(0, &window, [] { QApplication::quit(); });
    }
    return QApplication::exec();
}
