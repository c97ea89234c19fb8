#include "shell/Program.h"

#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "language/Win32msg.h"
#include "language/gui/MessageWindow.h"
#include "params/FileMessages.h"
#include "shell/Appmain.h"
#include "shell/HandOver.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvr4 {

namespace {

// The signal handler writes a byte into one end of a socket pair; the message loop reads the
// other end and ends the program through its normal clean-up: the instance count is
// decreased and the lock released.
int g_signalFds[2] = {-1, -1};
volatile std::sig_atomic_t g_terminate = 0;

void onSignal(int) {
    g_terminate = 1;
    const char byte = 1;
    const ssize_t ignored = ::write(g_signalFds[0], &byte, 1);
    (void)ignored;
}

// A second start waits this long for the first instance to listen: the first may be in the
// middle of its own start on a machine under load.
constexpr int kHandOverWaitMs = 10000;

// The note on a language of the settings that no language file is there for; it names the
// language taken in its stead as the language menu does.
void announceUnknownLanguage(const std::string& chosen) {
    std::string taken = LanguageLetter(AppSprache);
    for (const TAppLTF& ltf : AppLTF) {
        if (ltf.Sprache == AppSprache) {
            taken = ltf.MenuText;
            break;
        }
    }
    Info("LanguageUnknown", MsgArgs{chosen, taken});
}

} // namespace

void TakeOverTerminationSignals() {
    if (g_signalFds[0] >= 0) {
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) {
        return;
    }
    ::fcntl(g_signalFds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_signalFds[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(signal, &sa, nullptr);
    }
    // A mask inherited from the starting process must not hold them back.
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        sigaddset(&set, signal);
    }
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool TerminationRequested() {
    return g_terminate != 0;
}

std::optional<int> AnswerWithoutWindow(const std::vector<std::string>& args, std::FILE* out) {
    for (const std::string& a : args) {
        if (a == "--version") {
            std::fprintf(out, "KVR4par %s\n", KVR4_VERSION);
            return 0;
        }
        if (a == "--help") {
            std::fprintf(
                out, "Usage: KVR4par [FILE /LOAD]\n"
                     "Parameterises KVR4 serial adapters (RK512 and DiruRurozev mode).\n"
                     "\n"
                     "  FILE /LOAD   load the parameter file and write it to the adapter at "
                     "once\n"
                     "               (-LOAD works the same); a running KVR4par takes the "
                     "file\n"
                     "  --help       show this text and end\n"
                     "  --version    show the version and end\n"
                     "\n"
                     "Only one KVR4par runs at a time; a second start hands its file to the\n"
                     "running one. Settings: KVR4par.INI beside the program when it is there,\n"
                     "otherwise $XDG_CONFIG_HOME/KVR4par/KVR4par.INI. Ports: Adapter > Ports.\n");
            return 0;
        }
    }
    return std::nullopt;
}

int RunDesktopProgram(const std::vector<std::string>& args, const TProgramHooks& hooks) {
    // Instance check: the program file gives the folder, the name and the settings file,
    // the same ones that InitWin32lib takes later.
    const TProgramContext program = ProgramContext();
    const std::string settings = SettingsFilePath(program.Path, program.Name);
    const TCommandLine commandLine = ScanCommandLine(args);
    const std::string lockPath = TInstanceLock::DefaultPath(program.Name);

    TInstanceLock lock;
    const int instance = InstanceCheck(lock, lockPath, settings);
    if (instance != 1) {
        // Another instance runs: it takes this start's command line (and comes to the front);
        // this one ends silently either way.
        if (instance > 1) {
            HandOverToRunningInstance(HandOverSocketPath(lockPath), args, kHandOverWaitMs);
        }
        return 0;
    }
    THandOverServer handOver;
    handOver.Listen(HandOverSocketPath(lockPath));

    QPointer<TAppForm> mainWindow;
    if (g_signalFds[1] >= 0) {
        auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &handOver);
        QObject::connect(notifier, &QSocketNotifier::activated, &handOver, [&mainWindow] {
            char buf[16];
            while (::read(g_signalFds[1], buf, sizeof buf) > 0) {
            }
            if (mainWindow) {
                mainWindow->EndBySignal();
            } else {
                QCoreApplication::exit(0);
            }
        });
    }
    // Docks and Wayland match the window to its desktop entry by this name.
    QGuiApplication::setDesktopFileName("kvr4par");
    // Messages from here on, the start-up error included, show in the message window.
    InstallMessageWindow();

    int status = 0;
    const FileFailure settingsFailure = SettingsFileFailure(settings);
    std::string unknownLanguage;
    std::uint32_t result = 0;
    if (!settingsFailure) {
        // A first start has a settings file without a language, which would end in "no
        // language file": it starts in the language of the user's locale instead, which the
        // language menu can change.
        const std::string chosen = ReadINIString(settings, "Application", "Language");
        if (chosen.empty()) {
            const TAppSprache locale = LocaleLanguage();
            WriteINIString(settings, "Application", "Language",
                           LanguageLetter(locale == spNone ? spDeutsch : locale));
        }
        result = InitWin32lib("KVR4par210", "KVR4par210", wiLanguageSeeINI);
        // A language the settings name but no file is there for (a typing error, or a file
        // that was removed): the locale's, with a note, rather than no start at all. The
        // setting stays as it is until the user picks a language.
        if (result == w32NoLanguageFile && !chosen.empty() && !AppLTF.empty()) {
            const TAppSprache locale = LocaleLanguage();
            Close_Language();
            result = Open_Language(locale != spNone ? locale : spDeutsch, false);
            if (result == w32NoLanguageFile) {
                Close_Language();
                result = Open_Language(AppLTF.front().Sprache, false);
            }
            unknownLanguage = chosen;
        }
    } else {
        // The settings cannot be used: said in the locale's language, and no window.
        InitWin32lib("KVR4par210", "KVR4par210", wiLanguageNone);
        const TAppSprache locale = LocaleLanguage();
        if (Init_Language(locale != spNone ? locale : spDeutsch) != 0 && !AppLTF.empty()) {
            Close_Language();
            Open_Language(AppLTF.front().Sprache, false);
        }
        Warning("SettingsUnusable", MsgArgs{FileErrorDetail(settings, settingsFailure)});
        status = 1;
    }
    const std::uint32_t startCode = result != 0 ? (result & 0xFFFFu) : 0;
    if (settingsFailure) {
        // reported above
    } else if (startCode == 0 && !TerminationRequested()) {
        // No display name: the platform would append it to every title that does not end
        // with it ("KVR4-Parameter - read from the adapter — KVR4-Parameter").
        QApplication::setApplicationName("KVR4-Parameter");
        TAppForm window(commandLine);
        mainWindow = &window;
        InstallMessageWindow(&window);
        QObject::connect(&handOver, &THandOverServer::Received, &window,
                         [&window](const std::vector<std::string>& received) {
                             window.HandOver(ScanCommandLine(received));
                         });
        window.show();
        if (!unknownLanguage.empty()) {
            QTimer::singleShot(0, &window,
                               [unknownLanguage] { announceUnknownLanguage(unknownLanguage); });
        }
        if (hooks.Shown != nullptr) {
            QTimer::singleShot(0, &window, [&hooks] { hooks.Shown(); });
        }
        status = QApplication::exec();
        mainWindow = nullptr;
    } else if (startCode >= 0x8000) {
        Show_Win32lib_Error(result);
        status = 1;
    } else if (startCode != 0) {
        status = 1;
    }
    if (TerminationRequested()) {
        status = 0;
    }
    InstanceEnd(settings);
    // The socket goes before the lock: a start after the release may already listen there.
    handOver.Close();
    lock.Release();
    RemoveMessageWindow();
    Done_Language();
    return status;
}

} // namespace kvr4
