/*
 * Tests the RK512 parameter editor by driving its widgets, which the tests find by object name.
 * Each test starts from a record filled with RK defaults and opens a TRKparamForm over that record
 * and a fake host. The fake host counts saves and writes, and a recorder collects every warning by
 * key and text. LoadFields shows the record in the fields and StoreFields writes them back. Save
 * and Send check the fields first, and only a passing check raises the host's counters. A failed
 * check warns, brings the bad field's page to the front and puts the focus in that field.
 */
#include "editors/Rkparam.h"
#include "editors/Editval.h"

#include "EditorFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <cstring>
#include <string>
#include <vector>

namespace kvr4 {
namespace {

using test::TypeInto;
using test::WaitFor;

class RkparamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
    // Runs before each test, so a test changes only the record fields it needs; values such as
    // AdrMPI 5, AdrCPU 2 and TimeChar 220 in the expectations come from these defaults.
    void SetUp() override { SetRkDefaults(record); }
    // Unloads any language a test loaded; OutOfRangeStopsSaveAndSend relies on no language being
    // loaded, so its message text equals the key.
    void TearDown() override { Close_Language(); }

    // Opens the editor as the main window does: created, shown, active.
    void open() {
        editor = std::make_unique<TRKparamForm>(record, host);
        // The fake host gets the editor it belongs to before the window is shown.
        host.editor = editor.get();
        ASSERT_TRUE(test::ShowActive(editor.get()));
    }
    // findChild returns nullptr for an unknown name, and the tests dereference the result at once,
    // so a renamed widget crashes the test rather than failing an expectation.
    TEditN* edit(const char* name) { return editor->findChild<TEditN*>(name); }
    QComboBox* adrMax() { return editor->findChild<QComboBox*>("AdrMax"); }
    QTabWidget* page() { return editor->findChild<QTabWidget*>("Page"); }

    ParamSetRecord record{};
    test::FakeHost host;
    test::MessageRecorder messages;
    // Held by pointer so SendChecksTheWholeEditor can destroy the window and open a fresh one for
    // each case.
    std::unique_ptr<TRKparamForm> editor;
};

TEST_F(RkparamTest, ShowsTheRecordOnItsPages) {
    ASSERT_EQ(test::LoadProgramLanguage(spDeutsch), 0u);
    record.Rk.TimeEnd = 14950;
    open();
    EXPECT_EQ(editor->Mode(), AdapterMode::Rk512);
    EXPECT_EQ(editor->windowTitle(), "RK512-Parameter");
    EXPECT_EQ(page()->currentWidget()->objectName(), "TabAdr");
    EXPECT_EQ(page()->tabText(0), "Adressen");
    EXPECT_EQ(page()->tabText(1), "Zeiten");
    EXPECT_EQ(editor->findChild<QLabel*>("rkAdrMPI")->text(), "MPI-Adresse des Adapters:");
    EXPECT_EQ(editor->findChild<QPushButton*>("rkSave")->text(), "&Speichern");
    EXPECT_EQ(editor->findChild<QPushButton*>("rkSend")->text(), "S&enden");

    const std::pair<const char*, const char*> shown[] = {
        {"AdrMPI", "5"},      {"AdrCPU", "2"},      {"TimeChar", "220"},    {"TimeEnd", "14950"},
        {"TimeReady", "550"}, {"TimeQuitt", "550"}, {"TimeAnswer", "1000"}, {"TimeConect", "1000"}};
    for (auto [name, text] : shown) {
        EXPECT_EQ(edit(name)->text(), text) << name;
        // Every field carries its page's tag.
        EXPECT_EQ(edit(name)->property("tag").toInt(), name[0] == 'A' ? 1 : 2) << name;
    }
    // With the default highest address the list shows 15, and the MPI field's maximum follows that
    // item.
    EXPECT_EQ(adrMax()->currentText(), "15");
    EXPECT_EQ(edit("AdrMPI")->EditMaxValue(), "15");

    // The time field's own buttons: up to the end of the range and no further.
    auto* up = editor->findChild<TEditUD*>("TimeEnd_UD");
    ASSERT_EQ(up->Associate(), edit("TimeEnd"));
    // TimeEnd's range is 1000 to 15000. A step from 14950 would reach 15050, so it stops at 15000,
    // and a second step stays there.
    edit("TimeEnd")->IncStep();
    EXPECT_EQ(edit("TimeEnd")->text(), "15000");
    edit("TimeEnd")->IncStep();
    EXPECT_EQ(edit("TimeEnd")->text(), "15000");
}

TEST_F(RkparamTest, HighestAddressListMapsUnlistedValues) {
    // 100 shows as 63 and 1000 as 126, each the nearest lower item. 7 lies below every item and
    // shows as the lowest, 15.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {100, "63"}, {7, "15"}, {126, "126"}, {15, "15"}, {1000, "126"}};
    open();
    for (auto [stored, selected] : cases) {
        record.Rk.AdrMax = stored;
        editor->LoadFields();
        EXPECT_EQ(adrMax()->currentText(), selected) << stored;
        // LoadFields leaves the unlisted value in the record; only StoreFields replaces it with
        // the selected item's data.
        EXPECT_EQ(+record.Rk.AdrMax, stored); // replaced only when stored
        editor->StoreFields();
        EXPECT_EQ(+record.Rk.AdrMax, adrMax()->currentData().toInt());
    }
}

TEST_F(RkparamTest, LoweringTheHighestAddressClampsTheAddresses) {
    record.Rk.AdrMax = 126;
    record.Rk.AdrMPI = 40;
    open();
    EXPECT_EQ(edit("AdrMPI")->text(), "40");
    // Choosing an item writes the record at once, without StoreFields. AdrMPI 40 is cut to 15,
    // AdrCPU 2 stays, and both fields' maximum drops to 15, all without a warning.
    adrMax()->setCurrentIndex(adrMax()->findData(15));
    EXPECT_EQ(+record.Rk.AdrMax, 15);
    EXPECT_EQ(+record.Rk.AdrMPI, 15);
    EXPECT_EQ(+record.Rk.AdrCPU, 2);
    EXPECT_EQ(edit("AdrMPI")->text(), "15");
    EXPECT_EQ(edit("AdrMPI")->EditMaxValue(), "15");
    EXPECT_EQ(edit("AdrCPU")->EditMaxValue(), "15");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RkparamTest, OutOfRangeStopsSaveAndSend) {
    open();
    TypeInto(edit("AdrMPI"), "20"); // the highest address is 15
    // 20 exceeds the maximum of 15, so Save is refused. The field goes back to its entry text 5,
    // and the record keeps 5.
    QTest::mouseClick(editor->findChild<QPushButton*>("rkSave"), Qt::LeftButton);
    EXPECT_EQ(host.saves, 0);
    EXPECT_FALSE(editor->EditorValid);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].key, "OutOfRange");
    EXPECT_EQ(messages.shown[0].text, "OutOfRange"); // no language loaded: the key
    EXPECT_EQ(edit("AdrMPI")->text(), "5");
    EXPECT_EQ(+record.Rk.AdrMPI, 5);
    EXPECT_TRUE(edit("AdrMPI")->hasFocus());

    // A time on the other page: that page comes to the front with the field.
    page()->setCurrentIndex(1);
    TypeInto(edit("TimeChar"), "150");
    // Turning the page away checks TimeChar: 150 is below its minimum of 160, so the time page
    // comes back to the front and the field shows 220 again.
    page()->setCurrentIndex(0); // turning the page away checks the field
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(page()->currentWidget()->objectName(), "TabTime");
    EXPECT_TRUE(WaitFor([this] { return edit("TimeChar")->hasFocus(); }));
    EXPECT_EQ(edit("TimeChar")->text(), "220");

    // Valid again: Send goes through and stores.
    TypeInto(edit("TimeChar"), "300");
    // A valid Send both writes to the host and stores the field into the record.
    QTest::mouseClick(editor->findChild<QPushButton*>("rkSend"), Qt::LeftButton);
    EXPECT_EQ(host.writes, 1);
    EXPECT_TRUE(editor->EditorValid);
    EXPECT_EQ(+record.Rk.TimeChar, 300);
    EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(RkparamTest, OutOfRangeMessageNamesTheRange) {
    open();
    record.Rk.AdrMax = 31;
    editor->LoadFields();
    TypeInto(edit("AdrCPU"), "32");
    // Without a language the warning is still recorded, under its key.
    EXPECT_FALSE(editor->ValidateEditor());
    ASSERT_EQ(messages.shown.size(), 1u);
    // Arguments: minimum and maximum as text ("%s and %s").
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    messages.shown.clear();
    TypeInto(edit("AdrCPU"), "32");
    EXPECT_FALSE(editor->ValidateEditor());
    ASSERT_EQ(messages.shown.size(), 1u);
    // Once English is loaded, the current minimum and maximum fill the text: 0 and the highest
    // address 31.
    EXPECT_EQ(messages.shown[0].text, "The value must be between 0 and 31.");
}

TEST_F(RkparamTest, EqualAddressesStopSend) {
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    open();
    // Both addresses are now 5, the MPI address's default, so Send must refuse.
    TypeInto(edit("AdrCPU"), "5");
    QTest::mouseClick(editor->findChild<QPushButton*>("rkSend"), Qt::LeftButton);
    EXPECT_EQ(host.writes, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].key, "EqualAdres");
    EXPECT_EQ(messages.shown[0].text,
              "The MPI address (5) and the destination address (5) must differ.");
    // The equal values are in the record already; the field keeps the focus.
    EXPECT_EQ(+record.Rk.AdrCPU, 5);
    EXPECT_TRUE(edit("AdrCPU")->hasFocus());

    // With 3 the addresses differ and Send goes through once.
    TypeInto(edit("AdrCPU"), "3");
    QTest::mouseClick(editor->findChild<QPushButton*>("rkSend"), Qt::LeftButton);
    EXPECT_EQ(host.writes, 1);
    EXPECT_EQ(+record.Rk.AdrCPU, 3);
}

TEST_F(RkparamTest, FactoryAndStoreIfOpen) {
    ParamSetRecord other{};
    // The factory picks the editor class by mode and registers the new editor as the current one.
    std::unique_ptr<TParamEditor> rk(CreateParamEditor(AdapterMode::Rk512, record, host));
    ASSERT_NE(rk, nullptr);
    EXPECT_EQ(rk->Mode(), AdapterMode::Rk512);
    EXPECT_EQ(TParamEditor::Current(), rk.get());
    rk->LoadFields();
    rk->findChild<TEditN*>("TimeReady")->ShowText("990");
    // Stores the current editor's fields into its record (TimeReady becomes 990) and reports that
    // an editor was open.
    EXPECT_TRUE(StoreEditorFieldsIfOpen());
    EXPECT_EQ(+record.Rk.TimeReady, 990);
    rk.reset();
    // Destroying the editor clears the current one, so the store call finds nothing and returns
    // false.
    EXPECT_EQ(TParamEditor::Current(), nullptr);
    EXPECT_FALSE(StoreEditorFieldsIfOpen());
    std::unique_ptr<TParamEditor> ts(CreateParamEditor(AdapterMode::Ts, other, host));
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->Mode(), AdapterMode::Ts);
}

// Send and Save check every field, not only the one being edited: values from a file that
// never had the focus, and addresses that a lower highest address made equal, stop the command
// with the warning, the bad field's page in front and the focus in that field.
TEST_F(RkparamTest, SendChecksTheWholeEditor) {
    // set damages the default record, key is the expected warning, field and pageName are where
    // the focus and front page must end up, and args are range texts the warning must contain.
    struct Case {
        const char* name;
        void (*set)(RkParamSet&);
        const char* key;
        const char* field;
        const char* pageName;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"AddressesAboveTheHighest",
         [](RkParamSet& r) { r.AdrMax = 63, r.AdrMPI = 70, r.AdrCPU = 80; },
         "OutOfRange",
         "AdrMPI",
         "TabAdr",
         {"0", "63"}},
        {"CpuAboveTheHighest",
         [](RkParamSet& r) { r.AdrMax = 15, r.AdrCPU = 16; },
         "OutOfRange",
         "AdrCPU",
         "TabAdr",
         {"0", "15"}},
        {"EqualAddressesFromAFile",
         [](RkParamSet& r) { r.AdrMPI = 4, r.AdrCPU = 4; },
         "EqualAdres",
         "AdrMPI",
         "TabAdr",
         {"4", "4"}},
        {"CharacterDelayTooShort",
         [](RkParamSet& r) { r.TimeChar = 5; },
         "OutOfRange",
         "TimeChar",
         "TabTime",
         {"160", "2000"}},
        {"EndTimeTooLong",
         [](RkParamSet& r) { r.TimeEnd = 60000; },
         "OutOfRange",
         "TimeEnd",
         "TabTime",
         {"1000", "15000"}},
        {"ConnectionTimeZero",
         [](RkParamSet& r) { r.TimeConect = 0; },
         "OutOfRange",
         "TimeConect",
         "TabTime",
         {"500", "10000"}},
    };
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRkDefaults(record);
        c.set(record.Rk);
        open();
        // Copy taken after opening, so the bytewise comparison below shows that neither refused
        // command wrote anything into the record.
        const ParamSetRecord before = record;
        for (const char* button : {"rkSend", "rkSave"}) {
            // The other page in front; turning it may check the field left there.
            page()->setCurrentIndex(c.pageName == std::string("TabAdr") ? 1 : 0);
            messages.shown.clear();
            QTest::mouseClick(editor->findChild<QPushButton*>(button), Qt::LeftButton);
            // A zero sum means neither Send nor Save went through.
            EXPECT_EQ(host.writes + host.saves, 0) << button;
            ASSERT_EQ(messages.shown.size(), 1u) << button;
            EXPECT_EQ(messages.shown[0].key, c.key);
            // Only range warnings carry the limits; the equal-address warning names the two
            // addresses instead.
            if (c.key == std::string("OutOfRange")) {
                EXPECT_NE(messages.shown[0].text.find(c.args[0]), std::string::npos);
                EXPECT_NE(messages.shown[0].text.find(c.args[1]), std::string::npos);
            }
            EXPECT_EQ(page()->currentWidget()->objectName(), c.pageName) << button;
            EXPECT_TRUE(WaitFor([&] { return edit(c.field)->hasFocus(); })) << button;
            EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0) << button;
        }
        // Closes this case's window before the next case resets the record and opens a new one.
        editor.reset();
    }
}

// Lowering the highest station address clamps both addresses to it; Send then finds them
// equal and writes nothing.
TEST_F(RkparamTest, AddressesClampedToEqualAreRefused) {
    record.Rk.AdrMax = 126;
    record.Rk.AdrMPI = 40;
    record.Rk.AdrCPU = 50;
    open();
    // Choosing 31 cuts both 40 and 50 to 31, which makes the two addresses equal.
    adrMax()->setCurrentIndex(adrMax()->findData(31));
    EXPECT_EQ(edit("AdrMPI")->text(), "31");
    EXPECT_EQ(edit("AdrCPU")->text(), "31");
    QTest::mouseClick(editor->findChild<QPushButton*>("rkSend"), Qt::LeftButton);
    EXPECT_EQ(host.writes, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].key, "EqualAdres");

    EXPECT_TRUE(WaitFor([this] { return edit("AdrMPI")->hasFocus(); }));
    // MPI address 3 against the CPU address 31 passes, so this Send writes once and keeps AdrCPU
    // at 31.
    TypeInto(edit("AdrMPI"), "3");
    QTest::mouseClick(editor->findChild<QPushButton*>("rkSend"), Qt::LeftButton);
    EXPECT_EQ(host.writes, 1);
    EXPECT_EQ(+record.Rk.AdrMPI, 3);
    EXPECT_EQ(+record.Rk.AdrCPU, 31);
}

} // namespace
} // namespace kvr4
