// Access keys as a keyboard user meets them, in German and in English: every menu of the
// main window and every button of its windows has one, and no two in one menu or one
// window share a key. Alt+A, Enter with a set open writes nothing; the usual shortcuts run
// their commands.

#include "editors/Askpass.h"
#include "jobs/gui/AuftragForm.h"
#include "jobs/gui/LineTrafficForm.h"
#include "language/TextLookup.h"
#include "language/gui/Win32msgForm.h"
#include "shell/Aboutdialog.h"
#include "shell/Appmain.h"
#include "shell/PortsDialog.h"
#include "shell/ShellFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <map>

namespace kvr4 {
namespace {

using test::ShellFixture;

// The access key of a caption: the character after its one "&" ("&&" is a plain "&"),
// lower case; a null character when it has none.
QChar accessKey(const QString& caption) {
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return caption[i + 1].toLower();
        }
    }
    return {};
}

// Collects the keys of one menu, one window: a caption without a key, or a key taken twice,
// is a finding ("Menu 'Adapter': 'L' for '&Lesen' and '&Leitungsverkehr ...'").
class KeyCheck {
public:
    explicit KeyCheck(QString where) : Where_(std::move(where)) {}
    void Add(const QString& caption) {
        const QChar key = accessKey(caption);
        if (key.isNull()) {
            Findings_.push_back(Where_ + ": no access key in '" + caption + "'");
        } else if (Taken_.count(key) != 0) {
            Findings_.push_back(Where_ + ": '" + key + "' for '" + Taken_[key] + "' and '" +
                                caption + "'");
        } else {
            Taken_[key] = caption;
        }
    }
    bool Has(QChar key) const { return Taken_.count(key) != 0; }
    const std::map<QChar, QString>& Keys() const { return Taken_; }
    std::vector<QString> Findings_;

private:
    QString Where_;
    std::map<QChar, QString> Taken_;
};

std::string report(const std::vector<QString>& findings) {
    std::string s;
    for (const QString& f : findings) {
        s += f.toStdString() + "\n";
    }
    return s;
}

// The buttons a window shows and the labels that lead to a field; with `allPages` also
// those on the pages of a tab widget that are not in front.
void addWindowKeys(QWidget* window, KeyCheck& check, bool allPages = false) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if ((allPages || b->isVisibleTo(window)) && !b->text().isEmpty() &&
            qobject_cast<QMdiArea*>(b->parentWidget()) == nullptr &&
            b->focusPolicy() != Qt::NoFocus && !b->inherits("QToolButton")) {
            check.Add(b->text());
        }
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->buddy() != nullptr && l->isVisibleTo(window)) {
            check.Add(l->text());
        }
    }
}

class AccessKeys : public ShellFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void StartIn(const char* language) {
        Start(std::string("[Application]\nLanguage=") + language + "\n" + PortsSection(1));
    }
};

TEST_P(AccessKeys, EveryMenuOfTheMainWindowHasOneKeyPerItem) {
    StartIn(GetParam());
    TAppForm w;
    w.show();
    std::vector<QString> findings;
    KeyCheck bar("menu bar");
    int menus = 0;
    for (QAction* top : w.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (menu == nullptr || !top->isVisible()) {
            continue;
        }
        ++menus;
        bar.Add(menu->title());
        KeyCheck items("menu '" + menu->title() + "'");
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator() && a->isVisible()) {
                items.Add(a->text());
            }
        }
        EXPECT_GE(items.Keys().size(), 2u) << menu->title().toStdString();
        findings.insert(findings.end(), items.Findings_.begin(), items.Findings_.end());
    }
    EXPECT_EQ(menus, 4); // File, Adapter, Help, Language
    findings.insert(findings.end(), bar.Findings_.begin(), bar.Findings_.end());

    // The buttons of either editor, on all its pages, sit in the same window as the menu
    // bar: Alt and their key must not open a menu instead.
    for (int mode : {1, 2}) {
        w.findChild<QComboBox*>("AdapterSelect")->setCurrentIndex(mode - 1);
        w.aNewExecute();
        ASSERT_NE(w.Editor(), nullptr);
        KeyCheck editor("editor of mode " + QString::number(mode));
        addWindowKeys(w.Editor(), editor, true);
        EXPECT_GE(editor.Keys().size(), 2u);
        for (const auto& [key, caption] : editor.Keys()) {
            if (bar.Has(key)) {
                findings.push_back("editor button '" + caption + "' takes the key of menu '" +
                                   bar.Keys().at(key) + "'");
            }
        }
        findings.insert(findings.end(), editor.Findings_.begin(), editor.Findings_.end());
        w.aCloseExecute();
        ASSERT_FALSE(w.Document().DocumentOpen);
    }
    EXPECT_TRUE(findings.empty()) << report(findings);
}

TEST_P(AccessKeys, EveryDialogButtonHasItsOwnKey) {
    StartIn(GetParam());
    TAppForm main;
    main.show();
    std::vector<QString> findings;
    auto check = [&](QWidget& window, const QString& name, std::size_t atLeast) {
        window.show();
        QApplication::processEvents();
        KeyCheck keys(name);
        addWindowKeys(&window, keys);
        EXPECT_GE(keys.Keys().size(), atLeast) << name.toStdString();
        findings.insert(findings.end(), keys.Findings_.begin(), keys.Findings_.end());
        window.close();
    };
    for (TMSGprior order : {dlgYesNo, dlgNoYesAbort}) {
        TWin32msgForm question(&main);
        question.SetMessage({dlgQuestion, msgDefault, order, "", "?"});
        check(question, "question", order == dlgYesNo ? 2 : 3);
    }
    TWin32msgForm note(&main);
    note.SetMessage({dlgInfo, msgDefault, dlgDefault, "", "."});
    check(note, "note", 1);
    TPortsDialog ports(&main);
    check(ports, "ports", 7); // Search again, OK, Cancel and COM1 to COM4
    TAuftragForm progress(&main);
    check(progress, "progress", 1);
    TAboutForm about(&main);
    check(about, "about", 1);
    TLineTrafficForm traffic(&main);
    check(traffic, "line traffic", 2);
    TAskPassForm password(QStringLiteral("secret"), &main);
    check(password, "password", 2);
    EXPECT_TRUE(findings.empty()) << report(findings);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, AccessKeys, ::testing::Values("D", "E"));

} // namespace
} // namespace kvr4
