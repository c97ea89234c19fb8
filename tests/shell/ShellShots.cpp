// Pictures of the main window for the documentation: empty, with the set read from the
// simulator in each mode's editor, and the about window, in German and English. Run by hand
// under a display:  xvfb-run -a -s "-screen 0 1280x1024x24" bin/shell_window_shots OUTDIR

#include "jobs/SimProcess.h"
#include "language/Settings.h"
#include "language/Win32lib.h"
#include "shell/Aboutdialog.h"
#include "shell/Appmain.h"
#include "testkit/MessageRecorder.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace kvr4;

namespace {

// Grabs the widget as it is drawn now into the PNG file, prints the outcome, and returns it so
// main can count failures.
bool save(QWidget& w, const std::string& file) {
    const bool ok = w.grab().save(QString::fromStdString(file));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
    return ok;
}

// Twenty passes of the event loop let layout, painting and queued work after show or a read finish
// before a grab; it is a fixed count, not a wait for a condition.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string out = argc > 1 ? argv[1] : ".";
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/kvr4-shots-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    const std::string dir = std::string(tmpl) + "/";
    ::setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
    for (const char* f : {"KVR4par_D.LTF", "KVR4par_E.LTF", "KVR4par_DM.LTC", "KVR4par_EM.LTC"}) {
        fs::copy_file(std::string(KVR4_SOURCE_DIR) + "/resources/lang/" + f, dir + f);
    }
    test::MessageRecorder messages;
    // If either simulator fails to start, no picture is made and the run ends with 1.
    test::SimProcess ts({"--mode", "ts"});
    test::SimProcess rk({"--mode", "rk512"});
    if (!ts.Ok() || !rk.Ok()) {
        return 1;
    }
    int failures = 0;
    for (const char* language : {"D", "E"}) {
        const std::string suffix = language[0] == 'D' ? "de" : "en";
        // The settings file is written again for each language before InitWin32lib reads it; COM3
        // and COM4 point at a path nothing creates.
        std::ofstream(dir + "KVR4par.INI")
            << "[Application]\nLanguage=" << language
            << "\nStartup=TRUE\nAdapter=2\n[Ports]\nCOM1=" << ts.Path() << "\nCOM2=" << rk.Path()
            << "\nCOM3=" << dir << "none\nCOM4=" << dir << "none\n";
        Win32libOptions options;
        options.programDir = dir;
        options.appName = "KVR4par";
        options.dataDirs = std::vector<std::string>{};
        InitWin32lib("KVR4par210", "KVR4par210", wiLanguageSeeINI, options);
        // Emptying the document keeps the set read in the previous round out of this one.
        CurrentDocument() = ParamDocument{};
        {
            TAppForm w;
            w.show();
            settle();
            failures += !save(w, out + "/main-" + suffix + ".png");
            w.aReadExecute();
            settle();
            failures += !save(w, out + "/main-ts-" + suffix + ".png");
            w.aCloseExecute();
        }
        // Between the two windows the settings move to adapter 1 on COM2, so the second window
        // reads from the rk512 simulator.
        WriteINIString(dir + "KVR4par.INI", "Application", "Adapter", "1");
        WriteINIString(dir + "KVR4par.INI", "Application", "Communication", "COM2:19200,8,e,1");
        {
            TAppForm w;
            w.show();
            settle();
            w.aReadExecute();
            settle();
            failures += !save(w, out + "/main-rk-" + suffix + ".png");
            w.aCloseExecute();
            // The about window gets the main window as its parent within the same block, so it is
            // destroyed before that window.
            TAboutForm about(&w);
            about.show();
            settle();
            failures += !save(about, out + "/about-" + suffix + ".png");
        }
        Done_Language();
    }
    fs::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
