#include "language/MessageWindow.h"

#include "language/Win32msgForm.h"

#include <QApplication>
#include <QMainWindow>
#include <QThread>

#include <cstdio>

namespace kvr4 {

namespace {

QPointer<TMessageWindowPresenter> g_installed;

// The window a message belongs to: the main window, else the active one, else the first
// visible main window.
QWidget* ownerWindow(QWidget* main) {
    if (main != nullptr) {
        return main->window();
    }
    if (QWidget* active = QApplication::activeWindow()) {
        if (qobject_cast<TWin32msgForm*>(active) == nullptr) {
            return active;
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) != nullptr && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

TMessageWindowPresenter::TMessageWindowPresenter(QObject* parent) : QObject(parent) {}

TMessageWindowPresenter::~TMessageWindowPresenter() {
    // Never leave a dangling presenter behind: messages then go to stderr again.
    IMessagePresenter* current = SetMessagePresenter(nullptr);
    if (current != this) {
        SetMessagePresenter(current);
    }
}

TMSGanswer TMessageWindowPresenter::showNow(const MessageRequest& request) {
    TWin32msgForm form(ownerWindow(MainWindow_));
    form.SetMessage(request);
    form.exec();
    return form.Answer();
}

TMSGanswer TMessageWindowPresenter::present(const MessageRequest& request) {
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) {
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return dlgAbort;
    }
    if (QThread::currentThread() == thread()) {
        return showNow(request);
    }
    // Another thread: the window is shown on the user-interface thread while this one
    // waits. Should the presenter go away first, the call is dropped and the caller is
    // released with dlgAbort.
    TMSGanswer answer = dlgAbort;
    QMetaObject::invokeMethod(
        this, [this, &request, &answer] { answer = showNow(request); },
        Qt::BlockingQueuedConnection);
    return answer;
}

void InstallMessageWindow(QWidget* mainWindow) {
    if (g_installed == nullptr) {
        g_installed = new TMessageWindowPresenter(QCoreApplication::instance());
    }
    g_installed->SetMainWindow(mainWindow);
    SetMessagePresenter(g_installed);
}

void RemoveMessageWindow() {
    delete g_installed.data();
}

} // namespace kvr4
