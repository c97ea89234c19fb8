// Shows a few typical messages in German and English and saves a picture of each:
//   language_msg_grab <folder>
// Run it on a real display (xvfb-run -a) to look at the message window as a user sees it.

#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "language/gui/Win32msgForm.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace kvr4;

namespace {

// Shows one message form and saves a picture of it. The printed size and line count let two runs
// be compared without opening the images.
void grab(const QString& folder, const QString& name, TMSGforms kind, TMSGprior order,
          const std::string& text) {
    TWin32msgForm form;
    form.SetMessage(MessageRequest{kind, msgDefault, order, "", text});
    form.show();
    // Lets the shown form lay itself out and paint before grab() captures it; without this the
    // picture may be empty or have the wrong size.
    QApplication::processEvents();
    const QString file = folder + "/" + name + ".png";
    if (!form.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    }
    std::printf("%s: %dx%d, %d lines\n", qPrintable(file), form.width(), form.height(),
                form.LineCount());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    // A program folder of its own with the language files of the build.
    QTemporaryDir programDir;
    // Copies only the .LTF and .LTC files from the folder named by KVR4_BIN_DIR, so the pictures
    // use the build's real language files.
    for (const auto& entry : fs::directory_iterator(KVR4_BIN_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".LTF" || ext == ".LTC") {
            fs::copy_file(entry.path(),
                          fs::path(programDir.path().toStdString()) / entry.path().filename());
        }
    }
    const std::string dir = programDir.path().toStdString();
    // A settings file naming D beside the copied files makes German the start language.
    std::FILE* ini = std::fopen((dir + "/KVR4par.INI").c_str(), "w");
    if (ini == nullptr) {
        return 1;
    }
    std::fputs("[Application]\nLanguage=D\n", ini);
    std::fclose(ini);
    Win32libOptions o;
    o.programDir = dir;
    o.appName = "KVR4par";
    o.dataDirs = std::vector<std::string>{};
    // A nonzero packed code from the load stops the program with that code printed in hex.
    if (const std::uint32_t rc = InitWin32lib("KVR4par210", "KVR4par210", wiLanguageResource, o);
        rc != 0) {
        std::fprintf(stderr, "language files: error 0x%08X\n", rc);
        return 1;
    }
    // Switches the loaded language each round; the suffix goes into every file name, so each
    // message is saved once as -de and once as -en.
    for (const auto& [language, suffix] : {std::pair{spDeutsch, "de"}, {spEnglish, "en"}}) {
        Init_Language(language);
        const QString tag = QLatin1String(suffix);
        const std::string file = "/home/anna/Anlagen/Pumpwerk Nord/station-07.skf";
        grab(folder, "message-warning-" + tag, dlgWarning, dlgDefault,
             FormatMessageText(LanguageStr("NotExist"), MsgArgs{file}));
        grab(folder, "message-question-" + tag, dlgQuestion, dlgYesNoAbort,
             FormatMessageText(LanguageStr("FileExist"), MsgArgs{file}));
        std::string lines;
        for (int i = 1; i <= 30; ++i) {
            // to_string(100 + i).substr(1) gives a two-digit number with a leading zero: i = 7
            // gives "107" and then "07".
            const std::string name = "station-" + std::to_string(100 + i).substr(1) + ".skf";
            // "\\p" is a literal backslash-p in the text, used as the line separator. The first
            // line gets none, so the message does not start with an empty line.
            lines += (i > 1 ? "\\p" : "") + FormatMessageText(LanguageStr("NotExist"), {name});
        }
        grab(folder, "message-30lines-" + tag, dlgInfo, dlgDefault, lines);
        // The literal \t sequences put a label and a value on each line, to show how the form
        // lines them up in columns.
        grab(folder, "message-tabs-" + tag, dlgStop, dlgDefault,
             LanguageStr("bnErrorS") +
                 "\\pCOM1:\\t/dev/ttyUSB0, 38400 Baud, 8 Bit, odd\\pStep:\\t3 / 5"
                 "\\pCode:\\t1004\\nno answer from the adapter within the block wait time");
    }
    // Same order as the test fixture's TearDown: language first, then the library.
    Done_Language();
    DoneWin32lib();
    return 0;
}
