#include "editors/Askpass.h"
#include "editors/Editval.h"

#include "EditorFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace kvr4 {
namespace {

using test::WaitFor;

class AskpassTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
    void TearDown() override { Close_Language(); }

    // Shows the prompt without its own event loop, for the test to drive.
    void open(const QString& first) {
        form = std::make_unique<TAskPassForm>(first);
        ASSERT_TRUE(test::ShowActive(form.get()));
        second = form->findChild<TEditN*>("Second");
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(WaitFor([this] { return second->hasFocus(); }));
    }

    test::MessageRecorder messages;
    std::unique_ptr<TAskPassForm> form;
    TEditN* second = nullptr;
};

TEST_F(AskpassTest, SameEntryConfirms) {
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    open("Pass wd!");
    EXPECT_EQ(form->windowTitle(), "Confirm password");
    EXPECT_EQ(form->findChild<QPushButton*>("Ok")->text(), "&OK");
    EXPECT_EQ(form->findChild<QPushButton*>("Abort")->text(), "&Abort");
    EXPECT_EQ(second->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->Result, kPasswordGivenUp);
    QTest::keyClicks(second, "Pass wd!");
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(form->Result, kPasswordConfirmed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(second->text(), ""); // the entry is not kept
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AskpassTest, DifferentEntryWarnsAndStaysOpen) {
    open("secret");
    QTest::keyClicks(second, "Secret"); // letter case counts
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(form->Result, kPasswordDiffers);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].key, "tsAskPassWrong");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(second->text(), "");
    EXPECT_TRUE(second->hasFocus());

    QTest::keyClick(second, Qt::Key_Return); // empty against a non-empty first entry
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(form->isVisible());

    // Enter anywhere in the window is Ok, Escape anywhere is Abort.
    QTest::keyClicks(second, "secret");
    form->findChild<QPushButton*>("Abort")->setFocus();
    QTest::keyClick(form->findChild<QPushButton*>("Abort"), Qt::Key_Return);
    EXPECT_EQ(form->Result, kPasswordConfirmed);

    open("secret");
    QTest::keyClicks(second, "x");
    QTest::keyClick(form->findChild<QPushButton*>("Ok"), Qt::Key_Escape);
    EXPECT_EQ(form->Result, kPasswordGivenUp);
    EXPECT_FALSE(form->isVisible());
}

// AskPassword runs the dialog modally when no prompt is installed; it returns 1 or 3 only.
TEST_F(AskpassTest, AskPasswordRunsTheDialog) {
    const auto answer = [](const char* typed, int key) {
        QTimer::singleShot(0, [typed, key] {
            auto* dialog = qobject_cast<TAskPassForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* field = dialog->findChild<TEditN*>("Second");
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, static_cast<Qt::Key>(key));
            if (dialog->isVisible()) { // after a failed attempt: closed by the window frame
                dialog->close();
            }
        });
    };
    answer("abc", Qt::Key_Return);
    EXPECT_EQ(AskPassword("abc"), kPasswordConfirmed);
    answer("abd", Qt::Key_Return);
    EXPECT_EQ(AskPassword("abc"), kPasswordGivenUp);
    EXPECT_EQ(messages.shown.size(), 1u);
    answer("abc", Qt::Key_Escape);
    EXPECT_EQ(AskPassword("abc"), kPasswordGivenUp);
}

// The first entry arrives without its outer blanks; the second is taken alike, so blanks
// around it cannot make the confirmation fail. The warning says how entries are compared.
TEST_F(AskpassTest, BlanksAroundTheSecondEntryCountAsLittleAsAroundTheFirst) {
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    open("Secret1");
    QTest::keyClicks(second, " Secret1 ");
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(form->Result, kPasswordConfirmed);
    EXPECT_TRUE(messages.shown.empty());

    open("Secret1");
    QTest::keyClicks(second, "Sec ret1");
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(form->Result, kPasswordDiffers);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("Blanks at the beginning and at the end"),
              std::string::npos)
        << messages.shown[0].text;
}

} // namespace
} // namespace kvr4
