#pragma once
// The desktop program's message presenter: every Info, Warning and Question is shown in
// the program's own message window (TWin32msgForm), modally, centred on the main window.
//
// Messages may be asked for from any thread: one from another thread is passed to the
// user-interface thread, which shows it, and the caller waits there for the answer. The
// user-interface thread must keep processing events meanwhile (a modal window or the
// event loop does); a call on the user-interface thread itself is shown at once.

#include "language/Win32msg.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kvr4 {

class TMessageWindowPresenter final : public QObject, public IMessagePresenter {
    Q_OBJECT
public:
    // Create it on the user-interface thread, after the QApplication.
    explicit TMessageWindowPresenter(QObject* parent = nullptr);
    ~TMessageWindowPresenter() override;

    // The window messages are centred on and kept above; none: the active window.
    void SetMainWindow(QWidget* window) { MainWindow_ = window; }

    TMSGanswer present(const MessageRequest& request) override;

private:
    TMSGanswer showNow(const MessageRequest& request);

    QPointer<QWidget> MainWindow_;
};

// Installs the message window for all messages of the program (call on the
// user-interface thread once the QApplication exists; calling it again only changes the
// main window). The presenter belongs to the application object and is removed with it;
// later messages go to stderr again.
void InstallMessageWindow(QWidget* mainWindow = nullptr);

// Removes the message window installed by InstallMessageWindow.
void RemoveMessageWindow();

} // namespace kvr4
