// Pictures of the editors and the password prompt in every language and on every page, for
// a look at the layouts: editor_shots <folder>. Run under a display (xvfb-run -a); the
// language files are taken from the folder of this program.

#include "editors/Askpass.h"
#include "editors/Editval.h"
#include "editors/ParamEditor.h"
#include "language/Win32lib.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <cstdio>
#include <cstring>

namespace {

using namespace kvr4;

// Host whose Save and Send do nothing; the pictures only need the editors to show.
class NoHost : public IEditorHost {
public:
    void aSaveExecute() override {}
    void aWriteExecute() override {}
};

// Pending events are processed first so that layout and painting are done before the widget is
// grabbed; each file is reported as written or failed on stdout.
bool save(QWidget* w, const QString& path) {
    QApplication::processEvents();
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// A set as an operator would have it: names with umlauts, a password, a long init string.
void sampleTs(ParamSetRecord& r) {
    // Starts from the TS defaults so every field not set below shows its default value.
    SetTsDefaults(r);
    // Each string is copied with strcpy into a fixed-size field, so each literal must fit its
    // array with the terminating zero.
    std::strcpy(r.Ts.DialOut, "ATX4DT0711123");
    std::strcpy(r.Ts.LoginTable[1].Name, "M\xFCllerin");
    std::strcpy(r.Ts.LoginTable[1].Ringback, "+49 711 1234567-890");
    std::strcpy(r.Ts.LoginTable[1].Password, "5C5141425C514142");
    std::strcpy(r.Ts.LoginTable[2].Name, "Wei\xDF");
}

// The order in which Tab visits the controls of a window.
void printTabOrder(QWidget* window) {
    // Walks the focus chain from the window until it comes back to the window itself.
    std::printf("tab order of %s:", qPrintable(window->objectName()));
    QWidget* w = window;
    do {
        w = w->nextInFocusChain();
        // Lists only what Tab can reach: visible within this window, enabled, accepting Tab focus
        // and lying inside the window, since the chain also passes through widgets outside it.
        if (w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
            window->isAncestorOf(w)) {
            std::printf(" %s", qPrintable(w->objectName()));
        }
    } while (w != window);
    std::printf("\n");
}

// For each adapter mode builds a sample set, opens its editor in an MDI sub-window and saves one
// picture per tab page, then a picture of the password prompt; true only if every picture was
// saved.
bool shoot(const QString& folder, const char* language) {
    bool ok = true;
    QMdiArea area;
    // A fixed area size keeps the pictures of every language and run alike.
    area.resize(900, 620);
    area.show();
    for (AdapterMode mode : {AdapterMode::Rk512, AdapterMode::Ts}) {
        ParamSetRecord record{};
        if (mode == AdapterMode::Rk512) {
            SetRkDefaults(record);
            // Set after the defaults so these fields show these values instead.
            record.Rk.AdrMax = 126;
            record.Rk.TimeEnd = 15000;
        } else {
            sampleTs(record);
        }
        NoHost host;
        // The host outlives the editor: the sub-window owns the editor and is deleted at the end
        // of this iteration, before host goes out of scope.
        TParamEditor* editor = CreateParamEditor(mode, record, host);
        QMdiSubWindow* sub =
            area.addSubWindow(editor, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        sub->adjustSize();
        sub->show();
        // Sized to its contents first, then placed where the editor itself asks to be.
        sub->move(editor->InitialPosition());
        QApplication::processEvents();
        QTabWidget* page = editor->PageControl();
        for (int i = 0; i < page->count(); ++i) {
            page->setCurrentIndex(i);
            printTabOrder(editor);
            // E.g. the TS editor in English on a page named "Login" gives
            // "<folder>/editor-ts-en-login.png"; the first arg fills %1 to %3, the second %4.
            const QString name =
                QStringLiteral("%1/editor-%2-%3-%4.png")
                    .arg(folder, mode == AdapterMode::Rk512 ? "rk" : "ts", language)
                    .arg(page->widget(i)->objectName().toLower());
            // save runs before the && so every page is shot even after an earlier failure.
            ok = save(sub, name) && ok;
        }
        sub->close();
        delete sub;
    }
    TAskPassForm prompt(QStringLiteral("abc"));
    prompt.show();
    QApplication::processEvents();
    // The prompt's first entry is "abc" and its second field is given "ab", so the picture shows a
    // confirmation partly typed.
    prompt.findChild<TEditN*>("Second")->ShowText(QStringLiteral("ab"));
    ok = save(&prompt, QStringLiteral("%1/password-%2.png").arg(folder, language)) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Any other count of arguments is a usage error and ends with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: editor_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents; an existing folder is left as it is.
    QDir().mkpath(folder);
    Win32libOptions options;
    options.programDir = QCoreApplication::applicationDirPath().toStdString();
    options.appName = "KVR4par";
    // With no data directories, the language files beside the program are the only ones used.
    options.dataDirs = std::vector<std::string>{};
    InitLanguageForCommandLine(options);
    bool ok = true;
    // German then English; the previous language is closed before each one is opened.
    for (auto [language, code] : {std::pair{spDeutsch, "de"}, std::pair{spEnglish, "en"}}) {
        Close_Language();
        // A non-zero result from Open_Language means the language could not be loaded, and the
        // program stops with status 1 without shooting further.
        if (Open_Language(language, false) != 0) {
            std::fprintf(stderr, "no language file for %s beside the program\n", code);
            return 1;
        }
        ok = shoot(folder, code) && ok;
    }
    // Status 1 if any picture failed, else 0.
    return ok ? 0 : 1;
}
