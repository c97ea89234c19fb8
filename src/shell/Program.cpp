#include "shell/Program.h"

#include "language/MessageWindow.h"
#include "language/Settings.h"
#include "language/Win32lib.h"
#include "language/Win32msg.h"
#include "shell/Appmain.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvr4 {

namespace {

// SIGTERM (the session ends, or `kill`), SIGHUP and SIGINT end the message loop through a
// socket pair, so that the program leaves through its normal clean-up: the instance count is
// decreased and the lock released.
int g_signalFds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    const ssize_t ignored = ::write(g_signalFds[0], &byte, 1);
    (void)ignored;
}

void installSignalHandlers(QObject* parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) {
        return;
    }
    ::fcntl(g_signalFds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_signalFds[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char buf[16];
        while (::read(g_signalFds[1], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int RunDesktopProgram(const TProgramHooks& hooks) {
    // Instance check: the program file gives the folder, the name and the settings file,
    // the same ones that InitWin32lib takes later.
    const TProgramContext program = ProgramContext();
    const std::string settings = SettingsFilePath(program.Path, program.Name);

    QStringList qargs = QCoreApplication::arguments();
    std::vector<std::string> args;
    for (int i = 1; i < qargs.size(); ++i) {
        args.push_back(qargs[i].toStdString());
    }
    const TCommandLine commandLine = ScanCommandLine(args);

    TInstanceLock lock;
    const int instance = InstanceCheck(lock, TInstanceLock::DefaultPath(program.Name), settings);
    if (instance != 1) {
        // A second instance leaves at once and silently; its own count goes again.
        if (instance > 1) {
            InstanceEnd(settings);
        }
        return 0;
    }
    installSignalHandlers(qApp);
    // Messages from here on, the start-up error included, show in the message window.
    InstallMessageWindow();

    // A first start has a settings file without a language, which would end in "no language
    // file": it starts in the language of the user's locale instead, which the language menu
    // can change.
    if (ReadINIString(settings, "Application", "Language").empty()) {
        const TAppSprache locale = LocaleLanguage();
        WriteINIString(settings, "Application", "Language",
                       LanguageLetter(locale == spNone ? spDeutsch : locale));
    }
    const std::uint32_t result = InitWin32lib("KVR4par210", "KVR4par210", wiLanguageSeeINI);
    const std::uint32_t startCode = result != 0 ? (result & 0xFFFFu) : 0;
    int status = 0;
    if (startCode == 0) {
        // No display name: the platform would append it to every title that does not end
        // with it ("KVR4-Parameter - read from the adapter — KVR4-Parameter").
        QApplication::setApplicationName("KVR4-Parameter");
        TAppForm window(commandLine);
        InstallMessageWindow(&window);
        window.show();
        if (hooks.Shown != nullptr) {
            QTimer::singleShot(0, &window, [&hooks] { hooks.Shown(); });
        }
        status = QApplication::exec();
    } else if (startCode >= 0x8000) {
        Show_Win32lib_Error(result);
        status = 1;
    } else {
        status = 1;
    }
    InstanceEnd(settings);
    lock.Release();
    RemoveMessageWindow();
    Done_Language();
    return status;
}

} // namespace kvr4
