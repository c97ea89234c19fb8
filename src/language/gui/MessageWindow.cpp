#include "language/gui/MessageWindow.h"

#include "language/gui/Win32msgForm.h"

#include <QApplication>
#include <QMainWindow>
#include <QThread>

#include <cstdio>
#include <future>
#include <memory>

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
    // waits for the answer. Should the call be dropped there (the presenter or the
    // application goes away first), the promise breaks and the caller gets dlgAbort.
    // The queued call alone holds the promise, so that dropping the call breaks it.
    auto shown = std::make_shared<std::promise<TMSGanswer>>();
    std::future<TMSGanswer> answer = shown->get_future();
    QMetaObject::invokeMethod(
        this, [this, request, shown = std::move(shown)] { shown->set_value(showNow(request)); },
        Qt::QueuedConnection);
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return dlgAbort;
    }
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
