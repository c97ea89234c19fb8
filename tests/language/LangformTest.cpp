/*
 * Checks how a language window replaces the keys in its widgets with texts from the loaded table.
 * TestForm builds a window whose titles, captions, tooltips and headers hold keys. Each test then
 * plugs the texts in, either directly or through PlugWindowTexts. The fixture loads a German table
 * before each test and closes it afterwards. The cases show which widget classes are handled,
 * whether each takes its key from its object name, its caption or its tag, and that plugging again
 * in another language starts from the texts the first pass left behind.
 */
#include "language/gui/Langform.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kvr4 {
namespace {

// The header line comes first, then one "key,text" per line. "mNew" holds a caption and a padded
// hint. "mOpen" names a second key that is looked up in turn. The "\\t" and "\\n" texts show which
// widgets convert escapes and which keep them. "HeadSub" is the sub-caption of the label named
// "Head".
const char* const kGerman = "!LTF,KVR4par210,Deutsch,Deutsch\n"
                            "TestForm,Testfenster\n"
                            "mDatei,&Datei\n"
                            "mNew,&Neu ,  Neuen Satz anlegen \t\n"
                            "mOpen,openCaption\n"
                            "openCaption,Ö&ffnen\n"
                            "aNew,Neu\\tjetzt\n"
                            "tbNew,Neuer Satz\n"
                            "kLabel,Beschriftung\n"
                            "kHead,Kopf\n"
                            "HeadSub,Unterzeile\n"
                            "tsNetz,Netz\n"
                            "tsSerial,Schnittstelle\n"
                            "tsNetz01,Adapter\n"
                            "tsMaster,Einziger Master\\n\n"
                            "tsMFV,Tonwahl\n"
                            "rkSave,Speichern\\n\n"
                            "colName,Name\\tSpalte\n"
                            "secA,Abschnitt\n";

// Lacks "openCaption", "HeadSub" and "tsMFV", so the second test can show what happens to texts
// that have no English key.
const char* const kEnglish = "!LTF,KVR4par210,English,English\n"
                             "TestForm,Test window\n"
                             "mDatei,&File\n"
                             "mNew,&New,Create a set\n"
                             "aNew,New\n"
                             "tbNew,New set\n"
                             "kLabel,Caption\n"
                             "kHead,Head\n"
                             "tsNetz,Network\n"
                             "tsSerial,Serial port\n"
                             "tsNetz01,Adapter\n"
                             "tsMaster,Only master\n"
                             "rkSave,Save\n"
                             "colName,Name\n"
                             "secA,Section\n";

// Q_OBJECT here is why the generated moc file is included at the end.
class PlainLabel : public QLabel { // a subclass without kvr4Class: not a TLabel
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// A window built like the application's: keys where the texts belong.
class TestForm : public TLangForm {
public:
    // Every text is set to a key, not to a readable caption, just as the language loader expects
    // to find it.
    TestForm() {
        setWindowTitle("TestForm");
        QMenu* file = menuBar()->addMenu("mDatei");
        file->setObjectName("mDatei");
        for (const char* name : {"mNew", "mOpen", "mUnknown"}) {
            // "mUnknown" is no key and gets the caption "Keep", which must survive plugging.
            QAction* item = file->addAction(QString(name) == "mUnknown" ? "Keep" : name);
            item->setObjectName(name);
            // The kClassProperty value decides the handling, so these items are plugged as
            // TMenuItem, while aNew below is plugged as an action.
            item->setProperty(kClassProperty, "TMenuItem");
        }
        file->addSeparator();
        aNew = new QAction("aNew", this);
        aNew->setObjectName("aNew");

        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        setCentralWidget(central);
        // Names each widget, adds it to the layout and returns it with its own type, so the
        // members stay typed.
        auto add = [&](auto* w, const char* name) {
            w->setObjectName(name);
            layout->addWidget(w);
            return w;
        };
        tbNew = add(new QToolButton, "tbNew");
        tbOther = add(new QToolButton, "tbOther");
        label = add(new QLabel("kLabel"), "label");
        plain = add(new PlainLabel("kLabel"), "plain");
        head = add(new QLabel("kHead"), "Head");
        // TAPHeadLabel labels also receive a sub-caption from the key made of their name plus
        // "Sub"; "Head2Sub" doesn't exist, so Head2 gets none.
        head->setProperty(kClassProperty, "TAPHeadLabel");
        head2 = add(new QLabel("kHead"), "Head2");
        head2->setProperty(kClassProperty, "TAPHeadLabel");
        tabs = add(new QTabWidget, "Page");
        auto* netz = new QWidget;
        netz->setObjectName("tsNetz");
        // Tag 1 makes the tab take its text from its object name. The second tab has no tag and
        // uses its tab caption "tsSerial" as the key.
        netz->setProperty(kTagProperty, 1);
        tabs->addTab(netz, "anything");
        auto* serial = new QWidget;
        serial->setObjectName("TabSerial");
        tabs->addTab(serial, "tsSerial");
        group = add(new QGroupBox("tsNetz01"), "grp");
        check = add(new QCheckBox("tsMaster"), "chk");
        radio = add(new QRadioButton("tsMFV"), "rad");
        button = add(new QPushButton("rkSave"), "btn");
        edit = add(new QLineEdit("kLabel"), "edit");
        tree = add(new QTreeWidget, "list");
        // Only "colName" is a key; "other" must stay as it is.
        tree->setHeaderLabels({"colName", "other"});
        table = add(new QTableWidget(1, 1), "hdr");
        table->setHorizontalHeaderItem(0, new QTableWidgetItem("secA"));
    }

    QAction* aNew;
    QToolButton* tbNew;
    QToolButton* tbOther;
    QLabel* label;
    QLabel* plain;
    QLabel* head;
    QLabel* head2;
    QTabWidget* tabs;
    QGroupBox* group;
    QCheckBox* check;
    QRadioButton* radio;
    QPushButton* button;
    QLineEdit* edit;
    QTreeWidget* tree;
    QTableWidget* table;
    // Finds a menu item or action by object name, which the constructor set for each one.
    QAction* item(const char* name) { return findChild<QAction*>(name); }
};

class PlugTexts : public ::testing::Test {
protected:
    // One QApplication serves every test. argc and argv are static because Qt requires them to
    // stay valid as long as the application exists.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "language_langform_test";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) {
            // No display on the test machines, whatever the environment says.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                // Set only when unset, so a platform chosen by the caller is kept.
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            app_ = new QApplication(argc, argv);
        }
    }
    // Loads the German table from memory with a directory that doesn't exist; 0 means it loaded
    // without error.
    void SetUp() override { ASSERT_EQ(LoadLanguageText(kGerman, spDeutsch, "/nonexistent"), 0u); }
    // Empties the table, so a test never sees what the previous one loaded.
    void TearDown() override { Close_Language(); }
    static QApplication* app_;
};
QApplication* PlugTexts::app_ = nullptr;

TEST_F(PlugTexts, EachClassGetsItsText) {
    TestForm form;
    // Plugs directly, because the window isn't shown in this test.
    form.PlugTexts();
    EXPECT_EQ(form.windowTitle(), "Testfenster");
    EXPECT_EQ(form.findChild<QMenu*>("mDatei")->title(), "&Datei");
    // Menu items: "caption,hint" split, the hint trimmed; a caption alone looked up again;
    // a name that is no key keeps its caption.
    EXPECT_EQ(form.item("mNew")->text(), "&Neu ");
    // The hint is trimmed, while the caption "&Neu " keeps its trailing blank.
    EXPECT_EQ(form.item("mNew")->toolTip(), "Neuen Satz anlegen");
    EXPECT_EQ(form.item("mNew")->statusTip(), "Neuen Satz anlegen");
    EXPECT_EQ(form.item("mOpen")->text(), "Ö&ffnen");
    EXPECT_EQ(form.item("mUnknown")->text(), "Keep");
    EXPECT_EQ(form.aNew->text(), "Neu  jetzt"); // actions use ConvertStr
    // Tool buttons: hint by name; an unknown name becomes the hint itself.
    EXPECT_EQ(form.tbNew->toolTip(), "Neuer Satz");
    EXPECT_EQ(form.tbOther->toolTip(), "tbOther");
    EXPECT_EQ(form.label->text(), "Beschriftung");
    EXPECT_EQ(form.plain->text(), "kLabel"); // a derived class is not its base
    EXPECT_EQ(form.edit->text(), "kLabel");  // not a listed class
    EXPECT_EQ(form.head->text(), "Kopf");
    // The sub-caption is stored as a property, not as a widget text.
    EXPECT_EQ(form.head->property(kSubCaptionProperty).toString(), "Unterzeile");
    EXPECT_EQ(form.head2->property(kSubCaptionProperty).toString(), "");
    EXPECT_EQ(form.tabs->tabText(0), "Netz");          // tag 1: by name
    EXPECT_EQ(form.tabs->tabText(1), "Schnittstelle"); // tag 0: by caption
    EXPECT_EQ(form.group->title(), "Adapter");
    EXPECT_EQ(form.check->text(), "Einziger Master\\n"); // LanguageStr: escapes stay
    EXPECT_EQ(form.radio->text(), "Tonwahl");
    EXPECT_EQ(form.button->text(), "Speichern\\n");
    // Header items convert escapes, so "Name\\tSpalte" doesn't come back unchanged.
    EXPECT_EQ(form.tree->headerItem()->text(0), "Name  Spalte");
    EXPECT_EQ(form.tree->headerItem()->text(1), "other");
    EXPECT_EQ(form.table->horizontalHeaderItem(0)->text(), "Abschnitt");
}

TEST_F(PlugTexts, PluggingAgainFollowsTheLanguage) {
    TestForm form;
    form.PlugTexts();
    // After the first pass the label shows "Beschriftung", so the key is changed here by hand.
    form.label->setText("kHead"); // changed by code since: taken as the new key
    ASSERT_EQ(LoadLanguageText(kEnglish, spEnglish, "/nonexistent"), 0u);
    // The English table replaces the German one, and the second pass reads whatever texts the
    // widgets now hold.
    PlugWindowTexts(&form);
    EXPECT_EQ(form.windowTitle(), "Testfenster"); // the caption is not a key any more
    EXPECT_EQ(form.findChild<QMenu*>("mDatei")->title(), "&File");
    EXPECT_EQ(form.item("mNew")->text(), "&New");
    EXPECT_EQ(form.item("mOpen")->text(), "Ö&ffnen"); // no English key: left as it was
    EXPECT_EQ(form.aNew->text(), "New");
    EXPECT_EQ(form.tbNew->toolTip(), "New set");
    // The label follows the key set above, not the one it had at construction.
    EXPECT_EQ(form.label->text(), "Head");
    EXPECT_EQ(form.head->text(), "Head");
    EXPECT_EQ(form.head->property(kSubCaptionProperty).toString(), ""); // no HeadSub
    EXPECT_EQ(form.tabs->tabText(0), "Network");
    EXPECT_EQ(form.tabs->tabText(1), "Serial port");
    EXPECT_EQ(form.check->text(), "Only master");
    EXPECT_EQ(form.button->text(), "Save");
    EXPECT_EQ(form.tree->headerItem()->text(0), "Name");
    EXPECT_EQ(form.table->horizontalHeaderItem(0)->text(), "Section");
}

// Texts are plugged on the first show only, not in the constructor and not on later shows.
TEST_F(PlugTexts, LangFormPlugsOnceBeforeItIsFirstShown) {
    TestForm form;
    EXPECT_EQ(form.label->text(), "kLabel"); // not yet: the derived window was still building
    form.show();
    EXPECT_EQ(form.label->text(), "Beschriftung");
    form.label->setText("kHead");
    form.hide();
    form.show();
    EXPECT_EQ(form.label->text(), "kHead"); // shown again: not plugged a second time
    // The test expects no language menu and no language items for this window.
    EXPECT_EQ(form.LanguageMenu, nullptr);
    EXPECT_EQ(form.LanguageItems[0], nullptr);
}

TEST_F(PlugTexts, MissingTableLeavesKeysAndNullWindowIsHarmless) {
    // Closes the table loaded by SetUp, so no key can be found.
    Close_Language();
    TestForm form;
    form.PlugTexts();
    EXPECT_EQ(form.windowTitle(), "TestForm");
    EXPECT_EQ(form.label->text(), "kLabel");
    // With no table, menu items keep the key they were given as their caption.
    EXPECT_EQ(form.item("mNew")->text(), "mNew");
    // Must simply return without a crash.
    PlugWindowTexts(nullptr);
}

} // namespace
} // namespace kvr4

#include "LangformTest.moc"
