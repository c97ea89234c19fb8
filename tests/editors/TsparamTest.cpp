#include "editors/Tsparam.h"
#include "editors/Editval.h"
#include "editors/StoredPassword.h"

#include "EditorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cstring>

namespace kvr4 {
namespace {

using test::TypeInto;
using test::WaitFor;

class TsparamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
    void SetUp() override { SetTsDefaults(record); }
    void TearDown() override { Close_Language(); }

    void open() {
        editor = std::make_unique<TTSparamForm>(record, host);
        host.editor = editor.get();
        ASSERT_TRUE(test::ShowActive(editor.get()));
    }
    TEditN* edit(const char* name) { return editor->findChild<TEditN*>(name); }
    QComboBox* list(const char* name) { return editor->findChild<QComboBox*>(name); }
    template <class T> T* control(const char* name) { return editor->findChild<T*>(name); }
    QTabWidget* page() { return editor->findChild<QTabWidget*>("Page"); }
    std::string password(int entry) { return FieldString(record.Ts.LoginTable[entry].Password); }
    // Leaves the field being edited as Save and Send do.
    bool validate() { return editor->ValidateEditor(); }

    ParamSetRecord record{};
    test::FakeHost host;
    test::MessageRecorder messages;
    test::ScriptedPrompt prompt;
    std::unique_ptr<TTSparamForm> editor;
};

TEST_F(TsparamTest, ShowsADefaultSet) {
    ASSERT_EQ(test::LoadProgramLanguage(spDeutsch), 0u);
    open();
    EXPECT_EQ(editor->Mode(), AdapterMode::Ts);
    EXPECT_EQ(page()->currentWidget()->objectName(), "tsNetz");
    EXPECT_EQ(page()->tabText(0), "Netz");
    EXPECT_EQ(page()->tabText(3), "Zugangsschutz");
    EXPECT_TRUE(control<QCheckBox>("tsMaster")->isChecked());
    EXPECT_EQ(edit("AdrMPI")->text(), "0");
    EXPECT_EQ(edit("AdrMPI")->EditMaxValue(), "31");
    EXPECT_EQ(list("NetzTyp")->currentText(), "MPI");
    EXPECT_EQ(list("BusSpeed")->currentText(), "187,5 kbit/s");
    EXPECT_EQ(list("Baudrate")->currentText(), "38400");
    EXPECT_EQ(list("Parity")->currentText(), "keine");
    EXPECT_EQ(edit("sInit")->text(), "AT&FE1L1M1Q0V1&C1S0=1");
    EXPECT_EQ(edit("sHangup")->text(), "+++ATH");
    EXPECT_EQ(edit("sDial")->text(), "");
    EXPECT_TRUE(control<QRadioButton>("tsMFV")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("tsFree")->isChecked());
    EXPECT_EQ(edit("Repeat")->text(), "3");
    EXPECT_EQ(edit("Retry")->text(), "10");
    EXPECT_EQ(edit("sName1")->text(), "ADMIN");
    EXPECT_FALSE(edit("sName1")->isEnabled());
    for (const char* pass : {"sPass1", "sPass2", "sPass3"}) {
        EXPECT_EQ(edit(pass)->text(), "") << pass;
        EXPECT_EQ(edit(pass)->echoMode(), QLineEdit::Password);
    }
    EXPECT_EQ(control<QPushButton>("tsSend")->text(), "S&enden");

    // A language change: the texts put in by code follow, the selection stays.
    list("Parity")->setCurrentIndex(2);
    Close_Language();
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    PlugWindowTexts(editor.get());
    editor->LanguageChanged();
    EXPECT_EQ(list("Parity")->currentText(), "even");
    EXPECT_EQ(control<QPushButton>("tsSend")->text(), "Se&nd");
    EXPECT_EQ(page()->tabText(0), "Network");
    list("Parity")->setCurrentIndex(0);

    // Storing the untouched set changes no byte.
    const ParamSetRecord before = record;
    editor->StoreFields();
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

// A value that no list item has is shown as the nearest lower item (or the default item)
// and replaced by it when stored; the highest station address already when shown.
TEST_F(TsparamTest, ListsMapUnlistedValues) {
    struct Case {
        std::uint16_t hsa, address;
        std::uint32_t bus, baud;
        std::uint16_t parity;
        // expected after show / after StoreFields
        std::uint16_t hsaShown, addressShown;
        std::uint32_t busStored, baudStored;
        std::uint16_t parityStored;
    };
    const Case cases[] = {
        {63, 100, 187500, 38400, 0, 63, 63, 187500, 38400, 0},
        {31, 5, 9600, 1200, 16, 31, 5, 187500, 57600, 8},
        {7, 0, 19200, 200000, 24, 31, 0, 19200, 115200, 24}, // below every item: 31
        {200, 126, 100000, 9600, 30, 126, 126, 19200, 9600, 24},
        {0, 0, 0, 0, 0, 31, 0, 187500, 57600, 0},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "HSA " << c.hsa << " bus " << c.bus << " baud " << c.baud
                                        << " parity " << c.parity);
        record.Ts.HSA = c.hsa;
        record.Ts.Address = c.address;
        record.Ts.BusBaudrate = c.bus;
        record.Ts.Baudrate = c.baud;
        record.Ts.Parity = c.parity;
        editor->LoadFields();
        EXPECT_EQ(+record.Ts.HSA, c.hsaShown);
        EXPECT_EQ(+record.Ts.Address, c.addressShown);
        EXPECT_EQ(edit("AdrMPI")->text().toInt(), c.addressShown);
        EXPECT_EQ(+record.Ts.BusBaudrate, c.bus); // the others only when stored
        editor->StoreFields();
        EXPECT_EQ(+record.Ts.BusBaudrate, c.busStored);
        EXPECT_EQ(+record.Ts.Baudrate, c.baudStored);
        EXPECT_EQ(+record.Ts.Parity, c.parityStored);
        EXPECT_EQ(+record.Ts.NetType, 0);
    }
    EXPECT_TRUE(messages.shown.empty());

    // Lowering the highest station address clamps the address.
    record.Ts.HSA = 126;
    record.Ts.Address = 40;
    editor->LoadFields();
    list("AdrMax")->setCurrentIndex(list("AdrMax")->findData(15));
    EXPECT_EQ(+record.Ts.HSA, 15);
    EXPECT_EQ(+record.Ts.Address, 15);
    EXPECT_EQ(edit("AdrMPI")->text(), "15");
}

TEST_F(TsparamTest, DialCommandIsComposedWithinItsField) {
    const struct {
        bool tone, waitFree;
        const char* number;
        const char* command;
    } cases[] = {
        {true, false, "1234", "ATX3DT1234"},
        {false, true, "1234", "ATX4DP1234"},
        {true, true, "", "ATX4DT"},
        {true, false, "0711123", "ATX3DT0711123"}, // 7 characters fill the 13
    };
    record.Ts.Repeats = 0x0707;
    open();
    for (const auto& c : cases) {
        control<QRadioButton>(c.tone ? "tsMFV" : "tsIWV")->setChecked(true);
        control<QCheckBox>("tsFree")->setChecked(c.waitFree);
        edit("sDial")->ShowText(c.number);
        editor->StoreFields();
        EXPECT_EQ(std::string(record.Ts.DialOut, sizeof record.Ts.DialOut),
                  std::string(c.command) + std::string(14 - std::strlen(c.command), '\0'));
        EXPECT_EQ(+record.Ts.Repeats, 0x0707); // the byte after the field is untouched
    }
    // An eighth character cannot be typed; a longer number is cut when composed.
    TypeInto(edit("sDial"), "12345678");
    EXPECT_EQ(edit("sDial")->text(), "1234567");
    EXPECT_EQ(ComposeDialOut({true, false, "123456789"}), "ATX3DT1234567");

    // Shown back: the number part, the dialling method and the wait for a free line.
    std::memcpy(record.Ts.DialOut, "ATX4DP5551234", 14);
    editor->LoadFields();
    EXPECT_EQ(edit("sDial")->text(), "5551234");
    EXPECT_TRUE(control<QRadioButton>("tsIWV")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("tsFree")->isChecked());
    // A field without terminator is read no further than its end.
    std::memset(record.Ts.DialOut, 'A', 14);
    const DialParts parts = SplitDialOut(record.Ts.DialOut, 14);
    EXPECT_EQ(parts.number, "AAAAAAA");
    EXPECT_FALSE(parts.tone);
}

TEST_F(TsparamTest, NewPasswordNeedsTheSecondEntry) {
    open();
    page()->setCurrentWidget(control<QWidget>("tsSchutz"));

    // Confirmed: the mask, the scrambled form, and on to the ringback field.
    prompt.answers = {kPasswordConfirmed};
    TypeInto(edit("sPass2"), " Secret1 ");
    QTest::keyClick(edit("sPass2"), Qt::Key_Tab);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], "Secret1"); // blanks stripped
    EXPECT_EQ(edit("sPass2")->text(), "********");
    EXPECT_EQ(password(1), ScramblePassword("Secret1"));
    EXPECT_TRUE(WaitFor([this] { return edit("sRing2")->hasFocus(); }));

    // Untouched: no question, nothing changes.
    edit("sPass2")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([this] { return edit("sPass2")->hasFocus(); }));
    EXPECT_TRUE(validate());
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(password(1), ScramblePassword("Secret1"));

    // Given up: no password rather than the old one; the field is empty and keeps the
    // focus, and the Send that asked stops.
    prompt.answers = {kPasswordGivenUp};
    TypeInto(edit("sPass2"), "Other");
    QTest::mouseClick(control<QPushButton>("tsSend"), Qt::LeftButton);
    EXPECT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(host.writes, 0);
    EXPECT_EQ(password(1), std::string(kEmptyPassword));
    EXPECT_EQ(edit("sPass2")->text(), "");
    EXPECT_TRUE(edit("sPass2")->hasFocus());

    // Cleared: no password, no question.
    prompt.answers = {kPasswordConfirmed};
    TypeInto(edit("sPass3"), "x");
    EXPECT_TRUE(validate());
    EXPECT_NE(password(2), std::string(kEmptyPassword));
    TypeInto(edit("sPass3"), "");
    EXPECT_TRUE(validate());
    EXPECT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(password(2), std::string(kEmptyPassword));

    // A stored password shows as the mask after loading, an empty one as nothing.
    editor->LoadFields();
    EXPECT_EQ(edit("sPass1")->text(), "");
    EXPECT_EQ(edit("sPass3")->text(), "");
    StoreFieldString(record.Ts.LoginTable[0].Password, "0000000000000001");
    editor->LoadFields();
    EXPECT_EQ(edit("sPass1")->text(), "********");
    EXPECT_TRUE(messages.shown.empty());
}

TEST(StoredPassword, ScramblesWithTheSystemKeys) {
    // Worked by hand with K0 = 0x1D, K1 = 0x13: "AB" gives b0 = 0x41^0x1D = 0x5C,
    // b1 = 0x42^0x13 = 0x51, b2 = 0^0x5C^0x1D = 0x41, b3 = 0^0x51^0x13 = 0x42, and so on.
    EXPECT_EQ(ScramblePassword("AB"), "5C5141425C514142");
    EXPECT_EQ(ScramblePassword(""), "1D1300001D130000");
    EXPECT_EQ(ScramblePassword("ABCDEFGHIJ"), ScramblePassword("ABCDEFGH")); // 8 count
    EXPECT_NE(ScramblePassword("abc"), ScramblePassword("ABC"));
    EXPECT_EQ(ScramblePassword("\xFC").substr(0, 2), "E1"); // a Latin-1 byte: 0xFC^0x1D
    EXPECT_TRUE(IsPasswordSet(ScramblePassword("")));
    EXPECT_FALSE(IsPasswordSet(kEmptyPassword));
    EXPECT_FALSE(IsPasswordSet(""));
}

// Text typed with umlauts reaches the record as single bytes and comes back unchanged; a
// character that one byte cannot hold is refused with a message and changes nothing.
TEST_F(TsparamTest, TextFieldsKeepLatin1) {
    ASSERT_EQ(test::LoadProgramLanguage(spDeutsch), 0u);
    open();
    page()->setCurrentWidget(control<QWidget>("tsSchutz"));
    TypeInto(edit("sName2"), QString::fromUtf8("Müllerin"));
    TypeInto(edit("sRing2"), QString::fromUtf8("Bäckerstraße 7"));
    page()->setCurrentWidget(control<QWidget>("tsModem"));
    TypeInto(edit("sInit"), QString::fromUtf8("ATÄÖÜ"));
    editor->StoreFields();
    EXPECT_EQ(std::string(record.Ts.LoginTable[1].Name, 9), std::string("M\xFCllerin\0", 9));
    EXPECT_EQ(FieldString(record.Ts.LoginTable[1].Ringback), "B\xE4"
                                                             "ckerstra\xDF"
                                                             "e 7");
    EXPECT_EQ(FieldString(record.Ts.Init), "AT\xC4\xD6\xDC");

    editor->LoadFields();
    EXPECT_EQ(edit("sName2")->text(), QString::fromUtf8("Müllerin"));
    EXPECT_EQ(edit("sRing2")->text(), QString::fromUtf8("Bäckerstraße 7"));
    EXPECT_EQ(edit("sInit")->text(), QString::fromUtf8("ATÄÖÜ"));

    page()->setCurrentWidget(control<QWidget>("tsSchutz"));
    edit("sName3")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([this] { return edit("sName3")->hasFocus(); }));
    test::TypeText(edit("sName3"), QString::fromUtf8("Łukasz"));
    EXPECT_EQ(edit("sName3")->text(), "ukasz");
    ASSERT_TRUE(WaitFor([this] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown[0].key, "NotLatin1");
    EXPECT_EQ(messages.shown[0].text,
              "Das Zeichen 'Ł' (U+0141) kann hier nicht gespeichert werden.\\nDie Textfelder "
              "des Parametersatzes nehmen nur Zeichen des Zeichensatzes ISO 8859-1 (Latin-1) auf.");
    EXPECT_EQ(edit("sName2")->text(), QString::fromUtf8("Müllerin"));
}

TEST_F(TsparamTest, OutOfRangeStopsSave) {
    open();
    page()->setCurrentWidget(control<QWidget>("tsModem"));
    TypeInto(edit("Retry"), "0");
    QTest::mouseClick(control<QPushButton>("tsSave"), Qt::LeftButton);
    EXPECT_EQ(host.saves, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].key, "OutOfRange");
    EXPECT_EQ(edit("Retry")->text(), "10");
    EXPECT_EQ(page()->currentWidget()->objectName(), "tsModem");

    TypeInto(edit("Repeat"), "255");
    QTest::mouseClick(control<QPushButton>("tsSave"), Qt::LeftButton);
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(+record.Ts.Repeats, 255);
}

// The language files have the new message in both languages.
TEST(EditorTexts, RefusalMessageInBothLanguages) {
    for (TAppSprache language : {spDeutsch, spEnglish}) {
        ASSERT_EQ(test::LoadProgramLanguage(language), 0u);
        const std::string text = LanguageStr("NotLatin1");
        EXPECT_NE(text, "NotLatin1");
        EXPECT_NE(text.find("%s"), std::string::npos);
        Close_Language();
    }
}

// Values that never had the focus are checked by Send and Save too; the hang-up string holds
// only what the adapter keeps (7 bits of each character).
TEST_F(TsparamTest, SendChecksTheWholeEditor) {
    struct Case {
        const char* name;
        void (*set)(TsParamSet&);
        const char* key;
        const char* field;
        const char* pageName;
        const char* says; // part of the warning's text
    };
    const Case cases[] = {
        {"DialRepeatTimeZero", [](TsParamSet& t) { t.RepeatTime = 0; }, "OutOfRange", "Retry",
         "tsModem", "between 1 and 3600"},
        {"RepeatsAbove255", [](TsParamSet& t) { t.Repeats = 300; }, "OutOfRange", "Repeat",
         "tsModem", "between 0 and 255"},
        {"HangUpWithAnUmlaut", [](TsParamSet& t) { StoreFieldString(t.HangUp, "ATH0\xFC"); },
         "HangUpChar", "sHangup", "tsModem", "'\xC3\xBC' (U+00FC)"},
        {"ControlCharacterInARingback",
         [](TsParamSet& t) {
             StoreFieldString(t.LoginTable[2].Ringback, "08\x01"
                                                        "15");
         },
         "NotLatin1", "sRing3", "tsSchutz", "U+0001"},
    };
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTsDefaults(record);
        c.set(record.Ts);
        open();
        const ParamSetRecord before = record;
        for (const char* button : {"tsSend", "tsSave"}) {
            page()->setCurrentWidget(control<QWidget>("tsSerial"));
            messages.shown.clear();
            QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
            EXPECT_EQ(host.writes + host.saves, 0) << button;
            ASSERT_EQ(messages.shown.size(), 1u) << button;
            EXPECT_EQ(messages.shown[0].key, c.key);
            EXPECT_NE(messages.shown[0].text.find(c.says), std::string::npos)
                << messages.shown[0].text;
            EXPECT_EQ(page()->currentWidget()->objectName(), c.pageName) << button;
            EXPECT_TRUE(WaitFor([&] { return edit(c.field)->hasFocus(); })) << button;
            EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0) << button;
        }
        editor.reset();
    }
}

TEST_F(TsparamTest, TypedHangUpCharacterIsRefusedBySave) {
    open();
    page()->setCurrentWidget(control<QWidget>("tsModem"));
    TypeInto(edit("sHangup"), QString::fromUtf8("ATH0ü"));
    page()->setCurrentWidget(control<QWidget>("tsNetz"));
    QTest::mouseClick(control<QPushButton>("tsSave"), Qt::LeftButton);
    EXPECT_EQ(host.saves, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].key, "HangUpChar");
    EXPECT_EQ(page()->currentWidget()->objectName(), "tsModem");
    EXPECT_EQ(FieldString(record.Ts.HangUp), "+++ATH");

    TypeInto(edit("sHangup"), "ATH0");
    QTest::mouseClick(control<QPushButton>("tsSave"), Qt::LeftButton);
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(FieldString(record.Ts.HangUp), "ATH0");
}

// A dial command the editor cannot split into its parts is shown whole and kept as it is; it
// changes only when the user edits the dial controls.
TEST_F(TsparamTest, UnsplittableDialCommandIsKeptAsStored) {
    for (const char* stored : {"0815", "ATDT0815", "ATX9DT1"}) {
        SCOPED_TRACE(stored);
        SetTsDefaults(record);
        StoreFieldString(record.Ts.DialOut, stored);
        open();
        EXPECT_EQ(edit("sDial")->text(), stored);
        editor->StoreFields();
        QTest::mouseClick(control<QPushButton>("tsSend"), Qt::LeftButton);
        EXPECT_EQ(FieldString(record.Ts.DialOut), stored);
        editor.reset();
        host.writes = 0;
    }
    // Edited: the parts are composed again.
    SetTsDefaults(record);
    StoreFieldString(record.Ts.DialOut, "0815");
    open();
    page()->setCurrentWidget(control<QWidget>("tsModem"));
    TypeInto(edit("sDial"), "4711");
    editor->StoreFields();
    EXPECT_EQ(FieldString(record.Ts.DialOut), "ATX3DT4711");
    // A number longer than 7 characters (typed over the whole command) is refused, not cut.
    StoreFieldString(record.Ts.DialOut, "ATD0123456789");
    editor->LoadFields();
    TypeInto(edit("sDial"), "0123456789");
    QTest::mouseClick(control<QPushButton>("tsSend"), Qt::LeftButton);
    EXPECT_EQ(host.writes, 0);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().key, "TextTooLong");
    EXPECT_EQ(FieldString(record.Ts.DialOut), "ATD0123456789");
}

// A paste longer than the field is refused whole with a message, never cut silently; typing
// into a full field adds nothing, as in any full field.
TEST_F(TsparamTest, PasteLongerThanTheFieldIsRefused) {
    ASSERT_EQ(test::LoadProgramLanguage(spDeutsch), 0u);
    open();
    page()->setCurrentWidget(control<QWidget>("tsSchutz"));
    TypeInto(edit("sName2"), "Anna");
    edit("sName2")->selectAll();
    edit("sName2")->insert("Maximilian"); // 10 characters, as a paste inserts them
    EXPECT_EQ(edit("sName2")->text(), "Anna");
    ASSERT_TRUE(WaitFor([this] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown[0].key, "TextTooLong");
    EXPECT_NE(messages.shown[0].text.find("8"), std::string::npos);
    messages.shown.clear();
    TypeInto(edit("sName2"), "Maximili");
    test::TypeText(edit("sName2"), "an");
    EXPECT_EQ(edit("sName2")->text(), "Maximili");
    QTest::qWait(50);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace kvr4
