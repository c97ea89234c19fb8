// Windows with a large font (13 pt): the progress window shows every text and bar whole and
// cannot be resized, its title fits; the message window's buttons hold their captions.

#include "jobs/gui/AuftragForm.h"
#include "language/gui/Win32msgForm.h"
#include "shell/ShellFixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace kvr4 {
namespace {

using test::ShellFixture;

class WindowFonts : public ShellFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        usual_ = QApplication::font();
        QFont large = usual_;
        large.setPointSizeF(13);
        QApplication::setFont(large);
        Start(std::string("[Application]\nLanguage=") + GetParam() + "\n");
    }
    void TearDown() override {
        QApplication::setFont(usual_);
        ShellFixture::TearDown();
    }
    QFont usual_;
};

// Every child lies inside its parent's contents and has at least the height it asks for.
void expectWhole(QWidget* parent) {
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w->objectName().startsWith("qt_")) {
            continue;
        }
        const std::string name = w->objectName().toStdString();
        EXPECT_TRUE(parent->contentsRect().contains(w->geometry())) << name;
        if (qobject_cast<QProgressBar*>(w) == nullptr) { // a bar is 10 pixels high by design
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name;
        }
        if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && !l->wordWrap()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << name;
        }
    }
}

TEST_P(WindowFonts, TheProgressWindowShowsItsTextsAndBarsWhole) {
    TAuftragForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* panel = form.findChild<QWidget*>("Panel");
    ASSERT_NE(panel, nullptr);
    expectWhole(&form);
    expectWhole(panel);
    for (const char* label : {"asGesamt", "asActuell"}) {
        EXPECT_FALSE(form.findChild<QLabel*>(label)->text().isEmpty()) << label;
    }
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // the user cannot resize it
    EXPECT_GE(form.width(), 416);
    EXPECT_GE(form.height(), 154);
    EXPECT_GE(form.width(), TitleBarWidth(&form)); // the title is not elided
}

TEST_P(WindowFonts, TheMessageWindowsButtonsHoldTheirCaptions) {
    TWin32msgForm form;
    form.SetMessage({dlgQuestion, msgDefault, dlgYesNoAbort, "", "?"});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (auto* b : form.findChildren<QPushButton*>()) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
        EXPECT_TRUE(form.rect().contains(b->geometry())) << b->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, WindowFonts, ::testing::Values("D", "E"));

} // namespace
} // namespace kvr4
