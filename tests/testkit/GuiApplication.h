#pragma once
// The one QApplication of a GUI test program, made on first use; offscreen unless the
// environment names a platform.

#include <QApplication>

namespace kvr4::test {

inline QApplication* EnsureGuiApplication() {
    static int argc = 1;
    static char name[] = "kvr4_gui_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QApplication::instance());
}

} // namespace kvr4::test
