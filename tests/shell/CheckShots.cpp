// Pictures of the compare window and the commissioning record's window for the
// documentation, in German and English, against the adapter simulator. Run by hand under a
// display with a window manager:  bin/shell_check_shots OUTDIR

#include "jobs/SimProcess.h"
#include "language/Settings.h"
#include "language/Win32lib.h"
#include "params/ParamFile.h"
#include "shell/Appmain.h"
#include "shell/CompareForm.h"
#include "shell/HistoryForm.h"
#include "testkit/MessageRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace kvr4;

namespace {

// Grabs the widget as it is drawn now into an image file and prints the outcome; returning false
// lets main count a failed picture without stopping.
bool save(QWidget& w, const std::string& file) {
    const bool ok = w.grab().save(QString::fromStdString(file));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
    return ok;
}

// Runs the event loop twenty times with 10 ms waits, about 200 ms in all, so windows can show, lay
// out and finish queued work before the next step or grab.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
}

// Builds a TS set from the TS defaults with login entry 1 filled in; the two sets made in main
// differ only in init string, repeats and baud rate.
ParamSetRecord set(const char* init, std::uint16_t repeats, std::uint32_t baud) {
    ParamSetRecord r{};
    SetTsDefaults(r);
    r.Header.AdapterMode = HeaderModeValue(AdapterMode::Ts);
    StoreFieldString(r.Ts.Init, init);
    StoreFieldString(r.Ts.LoginTable[1].Name, "Meier");
    StoreFieldString(r.Ts.LoginTable[1].Ringback, "0301234567");
    r.Ts.Repeats = repeats;
    r.Ts.Baudrate = baud;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string out = argc > 1 ? argv[1] : ".";
    // mkdtemp fills in the trailing XXXXXX in place, so the name must sit in a writable array; the
    // run writes everything under this folder.
    char tmpl[] = "/tmp/kvr4-checkshots-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    const std::string dir = std::string(tmpl) + "/";
    ::setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir + "state").c_str(), 1);
    // The language files are copied into the folder that becomes programDir below, where the
    // language setup looks for them.
    for (const char* f : {"KVR4par_D.LTF", "KVR4par_E.LTF", "KVR4par_DM.LTC", "KVR4par_EM.LTC"}) {
        fs::copy_file(std::string(KVR4_SOURCE_DIR) + "/resources/lang/" + f, dir + f);
    }
    // The adapter's set (init S0=1, 5 repeats, 19200 baud) and the file's set (S0=2, 3 repeats,
    // 38400 baud) differ in three fields, so the compare window has differences to show.
    ParamSetRecord adapter = set("AT&F&C1&D2S0=1", 5, 19200);
    StoreParamFile(dir + "adapter.skf", AdapterMode::Ts, adapter);
    ParamSetRecord open = set("AT&F&C1&D2S0=2", 3, 38400);
    const std::string file = dir + "cabinet3.skf";
    StoreParamFile(file, AdapterMode::Ts, open);

    test::MessageRecorder messages;
    int failures = 0;
    for (const char* language : {"D", "E"}) {
        // The adapter holds its own set again for each language.
        StoreParamFile(dir + "adapter.skf", AdapterMode::Ts, adapter);
        // The simulator serves the port that ts.Path() names, which the INI gives as COM1; the
        // other three ports point at a path that does not exist.
        test::SimProcess ts({"--mode", "ts", "--state", dir + "adapter.skf"});
        if (!ts.Ok()) {
            return 1;
        }
        // Language "D" yields the suffix "de" and "E" yields "en" in the picture names.
        const std::string suffix = language[0] == 'D' ? "de" : "en";
        std::ofstream(dir + "KVR4par.INI")
            << "[Application]\nLanguage=" << language
            << "\nStartup=TRUE\nAdapter=2\n[Ports]\nCOM1=" << ts.Path() << "\nCOM2=" << dir
            << "none\nCOM3=" << dir << "none\nCOM4=" << dir << "none\n";
        Win32libOptions options;
        options.programDir = dir;
        options.appName = "KVR4par";
        options.dataDirs = std::vector<std::string>{};
        // Set up anew for each language, because Done_Language and Close_INI at the end of the
        // loop take it down again.
        InitWin32lib("KVR4par210", "KVR4par210", wiLanguageSeeINI, options);
        CurrentDocument() = ParamDocument{};
        {
            TAppForm w;
            w.show();
            settle();
            // The adapter's set is read and then closed, and the file's set is put in its place as
            // the open document, so the compare runs between file and adapter.
            w.aReadExecute();
            settle();
            w.aCloseExecute();
            w.Document().Record = open;
            w.Document().DocumentOpen = true;
            w.Document().CurrentFileName = file;
            w.OpenEditor(AdapterMode::Ts);
            settle();
            w.Action("aCompare")->trigger();
            settle();
            // A missing window counts as a failure but does not end the run, so the other pictures
            // are still taken.
            if (auto* form = w.findChild<TCompareForm*>()) {
                failures += !save(*form, out + "/compare-" + suffix + ".png");
                form->findChild<QCheckBox*>("cmpOnlyDiff")->setChecked(true);
                settle();
                failures += !save(*form, out + "/compare-only-" + suffix + ".png");
                form->close();
            } else {
                ++failures;
            }
            // The set goes to the adapter, verified; the record then holds read, compare and
            // verify of this run.
            w.aWriteExecute();
            settle();
            failures += !save(w, out + "/main-identity-" + suffix + ".png");
            w.Action("aHistory")->trigger();
            settle();
            if (auto* form = w.findChild<THistoryForm*>()) {
                failures += !save(*form, out + "/history-" + suffix + ".png");
                form->close();
            } else {
                ++failures;
            }
            // DocumentOpen is cleared before the window closes, so the close finds no open set.
            CurrentDocument().DocumentOpen = false;
            w.close();
        }
        Done_Language();
        Close_INI();
    }
    // The exit status is 1 if any picture could not be saved or any window was not found.
    return failures == 0 ? 0 : 1;
}
