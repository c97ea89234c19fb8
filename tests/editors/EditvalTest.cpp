#include "editors/Editval.h"

#include "EditorFixture.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace kvr4 {
namespace {

using test::TypeInto;
using test::WaitFor;

// A window with a numeric field, its buttons and a second field to move the focus to.
class EditvalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        field = new TEditN(&window);
        field->setObjectName("field");
        field->setEditType(etWord);
        field->setEditFormat(etDec);
        field->setEditStepType(etSliding);
        updown = new TEditUD(&window);
        updown->setAssociate(field);
        other = new TEditN(&window);
        other->setObjectName("other");
        layout->addWidget(field);
        layout->addWidget(updown);
        layout->addWidget(other);
        ASSERT_TRUE(test::ShowActive(&window));
    }
    void TearDown() override { Close_Language(); }
    void configure(int min, int max, int step, const QString& text) {
        field->SetRange(min, max);
        field->setEditStepValue(QString::number(step));
        field->ShowText(text);
    }
    void leave() {
        other->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitFor([this] { return other->hasFocus(); }));
    }

    QWidget window;
    TEditN* field = nullptr;
    TEditUD* updown = nullptr;
    TEditN* other = nullptr;
};

TEST_F(EditvalTest, StepsStopAtTheRangeAndTheKind) {
    struct Case {
        int min, max, step;
        const char* start;
        bool up;
        const char* shown;
    };
    const Case cases[] = {
        {160, 2000, 10, "1995", true, "2000"}, // 2005 is out of range
        {160, 2000, 10, "165", false, "160"},  //
        {0, 255, 1, "0", false, "0"},          // below zero: the kind's limit
        {1000, 15000, 100, "14950", true, "15000"},
        {1000, 15000, 100, "15000", true, "15000"},
        {0, 65535, 10, "65530", true, "65535"}, // the kind's limit
        {160, 2000, 10, "0", true, "160"},      // from below the range: its nearer end
        {160, 2000, 10, "x", true, "170"},      // unparsable: from the last value, 160
    };
    for (const Case& c : cases) {
        configure(c.min, c.max, c.step, c.start);
        if (c.up) {
            field->IncStep();
        } else {
            field->DecStep();
        }
        EXPECT_EQ(field->text(), c.shown) << c.start << (c.up ? " up" : " down");
    }

    // The buttons and the arrow keys step too; the button leaves the focus in the field.
    configure(0, 255, 5, "10");
    updown->findChild<QToolButton*>("qt_up")->click();
    EXPECT_EQ(field->text(), "15");
    EXPECT_TRUE(WaitFor([this] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->text(), "5");

    field->setEditStepType(etTracking);
    configure(0, 255, 10, "25");
    field->IncStep();
    EXPECT_EQ(field->text(), "30");
    field->ShowText("25");
    field->DecStep();
    EXPECT_EQ(field->text(), "20");

    field->setEditStepType(etNoStep);
    field->IncStep();
    EXPECT_EQ(field->text(), "20");
}

TEST_F(EditvalTest, KeyFilterTakesOnlyTheFormatsCharacters) {
    configure(0, 65535, 1, "");
    TypeInto(field, "1a2 3#$%'-");
    EXPECT_EQ(field->text(), "123");
    TypeInto(field, "123456"); // etWord in decimal: five digits at most
    EXPECT_EQ(field->text(), "12345");
    field->insert("9x"); // a paste of anything but digits is refused whole
    EXPECT_EQ(field->text(), "12345");

    field->setEditFormat(etBin);
    TypeInto(field, "1021");
    EXPECT_EQ(field->text(), "101");
    EXPECT_EQ(field->IntegerValue(), 5);
    field->setEditFormat(etHexC);
    TypeInto(field, "0xfG1");
    EXPECT_EQ(field->text(), "0xf1");
    EXPECT_EQ(field->IntegerValue(), 0xF1);
    EXPECT_EQ(field->maxLength(), 6);
}

TEST_F(EditvalTest, LeavingTidiesChecksAndRestoresTheEntryText) {
    QSignalSpy errors(field, &TEditN::OnError);
    QSignalSpy exits(field, &TEditN::OnExit);
    configure(0, 255, 1, "7");

    TypeInto(field, "0042");
    leave();
    EXPECT_EQ(field->text(), "42");
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(exits.count(), 1);

    TypeInto(field, "300");
    leave();
    EXPECT_EQ(field->text(), "42"); // back to the text it had when entered
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(exits.count(), 2);
    ASSERT_EQ(errors.at(0).at(0).value<TEditN*>(), field);

    TypeInto(field, ""); // empty is no value either
    leave();
    EXPECT_EQ(field->text(), "42");
    EXPECT_EQ(errors.count(), 2);

    // Escape goes back to the entry text at once and stays in the field.
    TypeInto(field, "12");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "42");
    EXPECT_TRUE(field->hasFocus());

    // Another window taking over is no exit.
    TypeInto(field, "999");
    QWidget popup;
    ASSERT_TRUE(test::ShowActive(&popup));
    EXPECT_EQ(exits.count(), 3); // the leave() above only
    EXPECT_TRUE(field->IsEntered());
}

TEST_F(EditvalTest, BindsByAddressAndWidth) {
    // A word at an odd address, as in the packed record.
    std::array<std::uint8_t, 8> bytes{0xAA, 0x34, 0x12, 0xBB, 0, 0, 0, 0};
    field->SetRange(0, 65535);
    ASSERT_TRUE(field->SetPtrToData(bytes.data() + 1, 2));
    EXPECT_EQ(field->text(), "4660");
    field->ShowText("65535");
    EXPECT_TRUE(field->GetDataToPtr());
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[3], 0xBB);

    // Nothing invalid reaches the location.
    for (const char* text : {"", "300", "x1"}) {
        field->SetRange(0, 255);
        field->ShowText(text);
        EXPECT_FALSE(field->GetDataToPtr()) << text;
        EXPECT_EQ(bytes[1], 0xFF);
    }
    // A width that is not the kind's binds nothing.
    EXPECT_FALSE(field->SetPtrToData(bytes.data(), 4));
    EXPECT_FALSE(field->IsBound());

    TEditN wide;
    wide.setEditType(etDWord);
    wide.SetRange(0, 4294967295LL);
    ASSERT_TRUE(wide.SetPtrToData(bytes.data() + 4, 4));
    wide.ShowText("4294967295");
    EXPECT_TRUE(wide.GetDataToPtr());
    EXPECT_EQ(bytes[7], 0xFF);
    wide.ShowText("4294967296"); // overflow
    EXPECT_FALSE(wide.IsDataValid());

    TEditN sign;
    sign.setEditType(etShort);
    sign.SetRange(-100, 100);
    sign.ShowText("-100");
    EXPECT_TRUE(sign.IsDataValid());
    sign.ShowText("-101");
    EXPECT_FALSE(sign.IsDataValid());
}

// Text fields hold single-byte text: what ISO 8859-1 has goes in and comes back as it was,
// anything else is refused with a message that names it.
TEST_F(EditvalTest, TextFieldsTakeLatin1AndRefuseTheRest) {
    test::MessageRecorder messages;
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    char name[9] = {};
    other->setEditType(etString);
    ASSERT_TRUE(other->SetPtrToData(reinterpret_cast<std::uint8_t*>(name), sizeof name));
    TypeInto(other, QString::fromUtf8("Müllerin")); // eight characters fit eight
    EXPECT_EQ(other->text(), QString::fromUtf8("Müllerin"));
    EXPECT_TRUE(other->GetDataToPtr());
    EXPECT_EQ(std::string(name, 9), std::string("M\xFCllerin\0", 9));

    QTest::keyClick(other, Qt::Key_Backspace);
    test::TypeText(other, QString::fromUtf8("€"));
    EXPECT_EQ(other->text(), QString::fromUtf8("Mülleri"));
    ASSERT_TRUE(WaitFor([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown[0].key, "NotLatin1");
    EXPECT_NE(messages.shown[0].text.find("U+20AC"), std::string::npos) << messages.shown[0].text;

    other->selectAll();
    other->insert(QString::fromUtf8("a\tb")); // a pasted control character
    EXPECT_EQ(other->text(), QString::fromUtf8("Mülleri"));
    ASSERT_TRUE(WaitFor([&] { return messages.shown.size() == 2; }));
    EXPECT_NE(messages.shown[1].text.find("U+0009"), std::string::npos);

    // A control byte that came with the record does not block editing.
    std::memcpy(name,
                "\x01"
                "AB\0",
                4);
    ASSERT_TRUE(other->SetPtrToData(reinterpret_cast<std::uint8_t*>(name), sizeof name));
    other->setCursorPosition(3);
    QTest::keyClicks(other, "C");
    EXPECT_EQ(other->text(), QString::fromLatin1("\x01"
                                                 "ABC"));
    EXPECT_FALSE(other->GetDataToPtr()); // and is not written back as something else
    EXPECT_EQ(std::string(name, 3), "\x01"
                                    "AB");
    EXPECT_EQ(messages.shown.size(), 2u);
}

} // namespace
} // namespace kvr4
