/*
 * Tests TWin32msgForm, the frameless modal message window, and the presenter that routes the
 * program's Question and Warning calls to it. The fixture loads German texts for button captions
 * and headers. The show() helper fills a MessageRequest and shows the form without blocking, and
 * the tests reach its children by object name ("Header", "Image", "Memo", "Panel", "Button1" to
 * "Button3"). onNextMessage polls from a timer, so a test can act on a window that is blocking in
 * its own modal loop. The cases check the layout geometry in pixels, keyboard and mouse answers,
 * painting, and hand-over of questions from other threads.
 */
#include "language/gui/Win32msgForm.h"
#include "language/Win32lib.h"
#include "language/gui/HeadLabel.h"
#include "language/gui/MessageWindow.h"
#include "support/gui/TabcompMemo.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "testkit/GuiApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kvr4 {
namespace {

// Each key gets a German text that differs from any default, so a test can tell which key a header
// or button shows. "badFormat" has a %d that is later given a string, to provoke a format error.
const char* const kTexts = "!LTF,KVR4par210,Deutsch,Deutsch\n"
                           "mgOk,Gut\n"
                           "mgYes,Jawohl\n"
                           "mgNo,Keinesfalls\n"
                           "mgAbort,Abbruch\n"
                           "mhStop,Halt\n"
                           "mhInfo,Zur Kenntnis\n"
                           "mhWarning,Achtung\n"
                           "mhQuestion,Eine Frage\n"
                           "askSave,Speichern?\n"
                           "badFormat,Wert %d\n";

class MessageWindow : public ::testing::Test {
protected:
    // Every widget needs a QApplication to exist before it is created.
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
    void SetUp() override { ASSERT_EQ(LoadLanguageText(kTexts, spDeutsch, "/nonexistent"), 0u); }
    void TearDown() override { Close_Language(); }

    // A message window shown without blocking.
    static std::unique_ptr<TWin32msgForm> show(TMSGforms kind, const std::string& text,
                                               TMSGprior order = dlgDefault,
                                               TMSGicons icon = msgDefault) {
        auto form = std::make_unique<TWin32msgForm>();
        MessageRequest r;
        r.kind = kind;
        r.order = order;
        r.icon = icon;
        r.text = text;
        form->SetMessage(r);
        // show() rather than a blocking modal run leaves control with the test. The caller owns
        // the returned form and closes it by destroying it.
        form->show();
        return form;
    }
    static QPushButton* button(TWin32msgForm& f, int n) {
        // The three buttons are only reachable by the names "Button1", "Button2" and "Button3".
        return f.findChild<QPushButton*>(QString("Button%1").arg(n));
    }
    static TExtMemo* memo(TWin32msgForm& f) { return f.findChild<TExtMemo*>("Memo"); }
    static QRect geometryOf(TWin32msgForm& f, const char* name) {
        return f.findChild<QWidget*>(name)->geometry();
    }
};

// Runs `act` on the next message window that shows up (from within its modal loop), as
// long as the returned timer lives.
std::unique_ptr<QTimer> onNextMessage(const std::function<void(TWin32msgForm&)>& act) {
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    // The timer checks every 5 ms whether a message window has become visible, including while a
    // modal loop is running.
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, t, [t, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TWin32msgForm*>(w);
            if (form != nullptr && form->isVisible()) {
                // The timer is stopped before act runs, so act fires once per timer even if act
                // itself spins the event loop.
                t->stop();
                act(*form);
                return;
            }
        }
    });
    t->start();
    // Polling goes on only while the caller holds the returned timer, and destroying the timer
    // ends it.
    return timer;
}

TEST_F(MessageWindow, HeaderIconAndButtonsByKind) {
    struct Case {
        TMSGforms kind;
        TMSGprior order;
        QColor colour;
        QString header;
        QString captions[3]; // Button1..3, empty: hidden
        QString icon;
    };
    const Case cases[] = {
        {dlgStop, dlgDefault, QColor(255, 0, 0), "Halt", {"Gut", "", ""}, "MSG_STOP"},
        {dlgInfo, dlgDefault, QColor(0, 0, 255), "Zur Kenntnis", {"Gut", "", ""}, "MSG_INFO"},
        {dlgWarning, dlgDefault, QColor(255, 0, 0), "Achtung", {"Gut", "", ""}, "MSG_WARNING"},
        {dlgQuestion,
         dlgYesNo,
         QColor(0, 128, 0),
         "Eine Frage",
         {"Jawohl", "Keinesfalls", ""},
         "MSG_QUESTION"},
        {dlgQuestion,
         dlgNoYes,
         QColor(0, 128, 0),
         "Eine Frage",
         {"Keinesfalls", "Jawohl", ""},
         "MSG_QUESTION"},
        {dlgQuestion,
         dlgYesNoAbort,
         QColor(0, 128, 0),
         "Eine Frage",
         {"Jawohl", "Keinesfalls", "Abbruch"},
         "MSG_QUESTION"},
        {dlgQuestion,
         dlgNoYesAbort,
         QColor(0, 128, 0),
         "Eine Frage",
         {"Keinesfalls", "Jawohl", "Abbruch"},
         "MSG_QUESTION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.toStdString() + " order " + std::to_string(c.order));
        auto form = show(c.kind, "Text", c.order);
        auto* header = form->findChild<THeadLabel*>("Header");
        EXPECT_EQ(header->StartColor(), c.colour);
        EXPECT_EQ(header->text(), c.header);
        for (int n = 1; n <= 3; ++n) {
            QPushButton* b = button(*form, n);
            // A hidden button must also drop out of the focus chain, so Tab never lands on an
            // invisible button.
            EXPECT_EQ(b->isVisible(), !c.captions[n - 1].isEmpty()) << "Button" << n;
            EXPECT_EQ(b->focusPolicy() != Qt::NoFocus, b->isVisible()) << "Button" << n;
            if (b->isVisible()) {
                EXPECT_EQ(b->text(), c.captions[n - 1]) << "Button" << n;
            }
        }
        // Button1 is the rightmost, the others follow to its left.
        EXPECT_GT(button(*form, 1)->x(), button(*form, 2)->x());
        EXPECT_GT(button(*form, 2)->x(), button(*form, 3)->x());
        const QImage shown = form->findChild<QLabel*>("Image")->pixmap().toImage();
        // The expected picture for a kind is IconPixmap(kind + 1). This relies on the icon values
        // following the kind values in the same order, one step past msgDefault.
        const QImage expected =
            TWin32msgForm::IconPixmap(static_cast<TMSGicons>(c.kind + 1)).toImage();
        EXPECT_EQ(shown.size(), QSize(32, 32));
        EXPECT_EQ(shown, expected) << c.icon.toStdString();
    }
}

TEST_F(MessageWindow, EveryIconHasItsPicture) {
    // msgDefault has no picture of its own. Every icon from msgStop to msgNote must be 32×32 and
    // differ from all the others.
    EXPECT_TRUE(TWin32msgForm::IconPixmap(msgDefault).isNull());
    QList<QImage> seen;
    for (int i = msgStop; i <= msgNote; ++i) {
        const QImage image = TWin32msgForm::IconPixmap(static_cast<TMSGicons>(i)).toImage();
        EXPECT_EQ(image.size(), QSize(32, 32)) << "icon " << i;
        EXPECT_FALSE(seen.contains(image)) << "icon " << i << " looks like another";
        seen.append(image);
    }
    // A chosen icon replaces the kind's own.
    auto form = show(dlgInfo, "Text", dlgDefault, msgLamp);
    EXPECT_EQ(form->findChild<QLabel*>("Image")->pixmap().toImage(),
              TWin32msgForm::IconPixmap(msgLamp).toImage());
}

// A question with dlgDefault shows a single button that answers dlgAbort. The non-question kinds
// answer dlgAbort even when given dlgYesNo.
TEST_F(MessageWindow, ButtonsAnswerByOrder) {
    struct Case {
        TMSGforms kind;
        TMSGprior order;
        int button;
        TMSGanswer answer;
    };
    const Case cases[] = {
        {dlgQuestion, dlgYesNo, 1, dlgYes},        {dlgQuestion, dlgYesNo, 2, dlgNo},
        {dlgQuestion, dlgNoYes, 1, dlgNo},         {dlgQuestion, dlgNoYes, 2, dlgYes},
        {dlgQuestion, dlgYesNoAbort, 1, dlgYes},   {dlgQuestion, dlgYesNoAbort, 2, dlgNo},
        {dlgQuestion, dlgYesNoAbort, 3, dlgAbort}, {dlgQuestion, dlgNoYesAbort, 1, dlgNo},
        {dlgQuestion, dlgNoYesAbort, 2, dlgYes},   {dlgQuestion, dlgNoYesAbort, 3, dlgAbort},
        {dlgQuestion, dlgDefault, 1, dlgAbort},    {dlgInfo, dlgDefault, 1, dlgAbort},
        {dlgWarning, dlgYesNo, 1, dlgAbort},       {dlgStop, dlgDefault, 1, dlgAbort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " order " + std::to_string(c.order) +
                     " button " + std::to_string(c.button));
        auto form = show(c.kind, "Text", c.order);
        ASSERT_TRUE(button(*form, c.button)->isVisible());
        QTest::mouseClick(button(*form, c.button), Qt::LeftButton);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->Answer(), c.answer);
    }
}

TEST_F(MessageWindow, EscapeGivesTheCautiousAnswer) {
    struct Case {
        TMSGforms kind;
        TMSGprior order;
        bool closes;
        TMSGanswer answer;
    };
    // Escape answers No for Yes/No questions and Abort whenever there is an Abort button or only
    // one button. A question with dlgDefault ignores Escape and stays open, and Answer() reads
    // dlgAbort meanwhile.
    const Case cases[] = {
        {dlgStop, dlgDefault, true, dlgAbort},        {dlgInfo, dlgDefault, true, dlgAbort},
        {dlgWarning, dlgDefault, true, dlgAbort},     {dlgQuestion, dlgYesNo, true, dlgNo},
        {dlgQuestion, dlgNoYes, true, dlgNo},         {dlgQuestion, dlgYesNoAbort, true, dlgAbort},
        {dlgQuestion, dlgNoYesAbort, true, dlgAbort}, {dlgQuestion, dlgDefault, false, dlgAbort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " order " + std::to_string(c.order));
        auto form = show(c.kind, "Text", c.order);
        // Keys reach the window from its focused button.
        QTest::keyClick(button(*form, 1), Qt::Key_Escape);
        EXPECT_EQ(form->isVisible(), !c.closes);
        EXPECT_EQ(form->Answer(), c.answer);
    }
    // Escape with the focus on "Yes" of a Yes/No question still answers "No".
    auto form = show(dlgQuestion, "Text", dlgNoYes);
    // Button2 is "Yes" in dlgNoYes, so the Escape answer does not depend on which button has the
    // focus.
    QTest::keyClick(button(*form, 2), Qt::Key_Escape);
    EXPECT_EQ(form->Answer(), dlgNo);
}

// Tab runs left to right over the shown buttons, as they are read; each has its access
// key, and Alt with the key answers like a click.
TEST_F(MessageWindow, TabRunsLeftToRightAndAccessKeysAnswer) {
    // Captions with "&" give the access keys: "&Ja" makes Alt+J answer Yes.
    ASSERT_EQ(LoadLanguageText("!LTF,KVR4par210,Deutsch,Deutsch\nmgYes,&Ja\nmgNo,&Nein\n"
                               "mgAbort,&Abbrechen\nmgOk,&OK\n",
                               spDeutsch, "/nonexistent"),
              0u);
    auto f = show(dlgQuestion, "Weiter?", dlgNoYesAbort);
    QApplication::setActiveWindow(f.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    ASSERT_LT(button(*f, 3)->x(), button(*f, 2)->x());
    ASSERT_LT(button(*f, 2)->x(), button(*f, 1)->x());
    EXPECT_TRUE(button(*f, 1)->hasFocus()); // the rightmost, the cautious "No"
    // The focus starts on Button1, the rightmost. Tab wraps to Button3, the leftmost, then goes to
    // 2, to 1, and back to 3. The Shift+Tab that follows goes from 3 back to 1.
    const int order[] = {3, 2, 1, 3};
    for (int n : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(button(*f, n)->hasFocus()) << "Button" << n;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(button(*f, 1)->hasFocus());

    struct Case {
        TMSGprior order;
        Qt::Key key;
        TMSGanswer answer;
    };
    // In dlgNoYesAbort, Yes is Button2, so Alt+J shows that the answer follows the caption and not
    // the button's position.
    for (const Case& c : {Case{dlgNoYesAbort, Qt::Key_J, dlgYes}, Case{dlgYesNo, Qt::Key_N, dlgNo},
                          Case{dlgYesNoAbort, Qt::Key_A, dlgAbort}}) {
        auto q = show(dlgQuestion, "Weiter?", c.order);
        QApplication::setActiveWindow(q.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(q.get()));
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
        // The window may close only after further events, so the visibility check is retried for
        // up to 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!q->isVisible(), 5000);
        EXPECT_EQ(q->Answer(), c.answer) << c.key;
    }
}

// Without a title bar the window is moved by dragging its header.
TEST_F(MessageWindow, DraggingTheHeaderMovesTheWindow) {
    auto f = show(dlgWarning, "Achtung");
    QApplication::setActiveWindow(f.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    auto* header = f->findChild<QLabel*>("Header");
    ASSERT_NE(header, nullptr);
    const QPoint before = f->pos();
    // The press at (10,5) and release at (70,45) differ by (60,40), which is exactly how far the
    // window is expected to move.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseMove(header, QPoint(70, 45));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(70, 45));
    QTRY_COMPARE_WITH_TIMEOUT(f->pos(), before + QPoint(60, 40), 5000);
    EXPECT_TRUE(f->isVisible()); // a drag answers nothing
}

TEST_F(MessageWindow, OneLineKeepsTheDesignSize) {
    auto form = show(dlgInfo, "Short text.");
    TExtMemo* m = memo(*form);
    EXPECT_EQ(form->LineCount(), 1);
    EXPECT_FALSE(form->HasTab());
    EXPECT_EQ(m->document()->blockCount(), 1);
    // Worked layout for one line: the window is 336 wide, and the header starts at (3,3) and is
    // 336 − 6 = 330 wide. The panel starts at 64 and is 257 wide, leaving 15 pixels on the right.
    EXPECT_EQ(form->width(), 336);
    EXPECT_EQ(m->geometry(), QRect(16, 12, 225, m->LineHeight()));
    const QRect panel = geometryOf(*form, "Panel");
    EXPECT_EQ(panel.left(), 64);
    EXPECT_EQ(panel.width(), 257);
    EXPECT_EQ(geometryOf(*form, "Image"), QRect(16, panel.top(), 32, 32));
    const QRect header = geometryOf(*form, "Header");
    EXPECT_EQ(header.topLeft(), QPoint(3, 3));
    EXPECT_EQ(header.width(), 330);
    EXPECT_LT(header.bottom(), panel.top());
    // Button1 keeps 16 pixels to the right and below; the buttons sit below the panel.
    const QRect b1 = button(*form, 1)->geometry();
    // QRect::right() is left + width − 1, so width − 17 leaves 16 free pixels.
    EXPECT_EQ(b1.right(), form->width() - 17);
    EXPECT_EQ(b1.bottom(), form->height() - 17);
    EXPECT_GE(b1.width(), 80);
    EXPECT_GE(b1.height(), 24);
    EXPECT_GT(b1.top(), panel.bottom());
    EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        // Lines are joined by the two-character escape "\n", so the form itself must turn them
        // into line breaks.
        text += (i > 1 ? "\\n" : "") + std::string("This is line number ") + std::to_string(i) +
                " of a message text that needs some room";
    }
    return text;
}

TEST_F(MessageWindow, ThirtyLinesShowTwentyOneAndScroll) {
    auto twentyOne = show(dlgInfo, numberedLines(21));
    auto thirty = show(dlgInfo, numberedLines(30));
    TExtMemo* m = memo(*thirty);
    EXPECT_EQ(thirty->LineCount(), 30);
    EXPECT_EQ(m->document()->blockCount(), 30);
    // Thirty lines are cut to a memo 21 lines high, with the scroll bar always on. Twenty-one
    // lines fit exactly and show no bar.
    EXPECT_EQ(m->height(), 21 * m->LineHeight());
    EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(m->FirstVisibleLine(), 0);
    EXPECT_EQ(m->verticalScrollBar()->value(), 0);
    EXPECT_EQ(memo(*twentyOne)->FirstVisibleLine(), 0);
    EXPECT_EQ(memo(*twentyOne)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Room for the scroll bar: 20 pixels wider, as high as 21 lines.
    ASSERT_GT(thirty->RequiredWidth(), 225);
    // The scroll bar adds 20 pixels to the memo and the window. The heights stay equal because
    // both memos are 21 lines high.
    EXPECT_EQ(m->width(), thirty->RequiredWidth() + 20);
    EXPECT_EQ(thirty->width(), twentyOne->width() + 20);
    EXPECT_EQ(thirty->height(), twentyOne->height());
    // The text area beside the scroll bar is as wide as the lines were laid out to.
    EXPECT_GE(m->viewport()->width(), thirty->RequiredWidth());
    // More lines than one grow the window by whole lines.
    auto one = show(dlgInfo, numberedLines(1));
    // The height grows by whole lines. A one-line memo is at least 16 pixels high, so with a line
    // height of 15 the difference would be 21·15 − 16 = 299.
    EXPECT_EQ(twentyOne->height() - one->height(),
              21 * m->LineHeight() - std::max(16, m->LineHeight()));
}

TEST_F(MessageWindow, WideLineWrapsAtFourHundredPixels) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "word" + std::to_string(i) + " ";
    }
    for (const std::string& t : {text, "Title\\n" + text}) {
        auto form = show(dlgWarning, t);
        TExtMemo* m = memo(*form);
        // Forty words are far wider than 400 pixels, so the required width is capped at 400 and
        // the text wraps. Each wrapped line becomes its own block and measures under 400.
        EXPECT_EQ(form->RequiredWidth(), 400);
        EXPECT_EQ(m->width(), 400);
        EXPECT_GT(form->LineCount(), 2);
        EXPECT_EQ(m->document()->blockCount(), form->LineCount());
        EXPECT_EQ(m->height(), form->LineCount() * m->LineHeight());
        EXPECT_EQ(m->FirstVisibleLine(), 0); // the text is seen from its start
        for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) {
            EXPECT_LT(m->MeasureText(b.text()), 400) << b.text().toStdString();
        }
    }
}

TEST_F(MessageWindow, TabEscapesSetTheTabStops) {
    auto plain = show(dlgInfo, "No tabs\\nhere");
    EXPECT_FALSE(plain->HasTab());
    EXPECT_TRUE(memo(*plain)->TabStops().isEmpty());
    EXPECT_EQ(memo(*plain)->toPlainText(), "No tabs\nhere");

    auto tabbed = show(dlgInfo, "Port:\\tCOM1\\nfree\\pBaud:\\t19200");
    TExtMemo* m = memo(*tabbed);
    EXPECT_TRUE(tabbed->HasTab());
    const int avg = QFontMetrics(m->font()).averageCharWidth();
    // Four tab stops, every four average character widths: with an average width of 7, they lie at
    // 28, 56, 84 and 112.
    EXPECT_EQ(m->TabStops(), (QList<qreal>{4.0 * avg, 8.0 * avg, 12.0 * avg, 16.0 * avg}));
    // "\n" continues at the first tab stop, "\p" at the left margin.
    EXPECT_EQ(m->toPlainText(), "Port:\tCOM1\n\tfree\nBaud:\t19200");
    EXPECT_EQ(tabbed->LineCount(), 3);
    // The measured width counts the text from the tab stop on.
    const QFontMetrics fm(m->font());
    // A tabbed line's width is the first tab stop or the label width, whichever is larger, plus
    // the text after the tab.
    EXPECT_GE(tabbed->RequiredWidth(),
              std::max(4 * avg, fm.horizontalAdvance("Port:")) + fm.horizontalAdvance("COM1"));
}

TEST_F(MessageWindow, LongHeaderWidensTheWindow) {
    // This table has no header line. Its mhWarning text replaces the fixture's and is wider than
    // the design width.
    ASSERT_EQ(LoadLanguageText("mhWarning,Wichtiger Hinweis – bitte sorgfältig und vollständig "
                               "bis zum Ende lesen\nmgOk,OK\n",
                               spDeutsch, "/nonexistent"),
              0u);
    auto form = show(dlgWarning, "Short.");
    auto* header = form->findChild<THeadLabel*>("Header");
    EXPECT_GE(header->width(), header->CaptionWidth());
    // The window grows to the header's width plus 3 pixels on each side, and Button1 keeps its
    // 16-pixel right margin.
    EXPECT_EQ(header->width(), form->width() - 6);
    EXPECT_EQ(button(*form, 1)->geometry().right(), form->width() - 17);
}

TEST_F(MessageWindow, PaintsARaisedFrameAndTheHeaderGradient) {
    auto form = show(dlgQuestion, "Text", dlgYesNo);
    const QImage image = form->grab().toImage();
    const int r = image.width() - 1;
    const int b = image.height() - 1;
    // The raised frame: white outer lines at the top and left, black outer lines at the bottom and
    // right, and grey (128) just inside the bottom and right.
    EXPECT_EQ(QColor(image.pixel(r / 2, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(1, b / 2)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(r / 2, b)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(r, b / 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(r / 2, b - 1)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(image.pixel(r - 1, b / 2)), QColor(128, 128, 128));
    const QRect header = geometryOf(*form, "Header");
    // The header's bottom-left pixel has the question kind's start colour, the same green as in
    // the header table above.
    EXPECT_EQ(QColor(image.pixel(header.left(), header.bottom())), QColor(0, 128, 0));
}

TEST_F(MessageWindow, CentredOnTheMainWindow) {
    QWidget main;
    main.setGeometry(100, 80, 600, 400);
    main.show();
    // Even with a parent widget, the form stays its own frameless modal top-level window.
    TWin32msgForm form(&main);
    form.SetMessage(MessageRequest{dlgInfo, msgDefault, dlgDefault, "key", "Text"});
    form.show();
    EXPECT_TRUE(form.isWindow());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.isModal());
    // "Centred" allows up to 2 pixels of rounding, summed over x and y.
    EXPECT_LE((form.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
}

// Through the presenter: the program's message functions show the window.
class Presenter : public MessageWindow {
protected:
    void SetUp() override {
        MessageWindow::SetUp();
        // After InstallMessageWindow, Question and Warning show this window. TearDown removes it
        // again before the texts are closed.
        InstallMessageWindow();
    }
    void TearDown() override {
        RemoveMessageWindow();
        MessageWindow::TearDown();
    }
};

TEST_F(Presenter, QuestionOnTheGuiThreadIsAnswered) {
    QString header;
    QString text;
    auto answerer = onNextMessage([&](TWin32msgForm& f) {
        header = f.findChild<THeadLabel*>("Header")->text();
        text = memo(f)->toPlainText();
        QTest::mouseClick(button(f, 2), Qt::LeftButton);
    });
    // Question blocks in the window's modal loop until the answerer clicks Button2, which is "Yes"
    // for dlgNoYesAbort.
    EXPECT_EQ(Question("askSave", dlgNoYesAbort), dlgYes);
    EXPECT_EQ(header, "Eine Frage");
    EXPECT_EQ(text, "Speichern?");
}

TEST_F(Presenter, MissingKeyAndFormatErrorAreShown) {
    QStringList texts;
    QStringList headers;
    auto record = [&](TWin32msgForm& f) {
        texts << memo(f)->toPlainText();
        headers << f.findChild<THeadLabel*>("Header")->text();
        EXPECT_FALSE(button(f, 2)->isVisible());
        QTest::keyClick(button(f, 1), Qt::Key_Escape);
    };
    auto first = onNextMessage(record);
    Warning("NoSuchKey");
    auto second = onNextMessage(record);
    Warning("badFormat", MsgArgs{std::string("text")});
    // A missing key is shown as the key itself, and a failed format shows kFormatErrorText. Both
    // appear in the Warning header with one button.
    EXPECT_EQ(texts, (QStringList{"NoSuchKey", QString::fromUtf8(kFormatErrorText.data(),
                                                                 kFormatErrorText.size())}));
    EXPECT_EQ(headers, (QStringList{"Achtung", "Achtung"}));
}

TEST_F(Presenter, QuestionFromAnotherThreadGetsItsAnswer) {
    std::atomic<bool> done{false};
    std::atomic<int> answer{-1};
    std::atomic<bool> shownOnGuiThread{false};
    auto answerer = onNextMessage([&](TWin32msgForm& f) {
        shownOnGuiThread = f.thread() == QApplication::instance()->thread();
        QTest::mouseClick(button(f, 2), Qt::LeftButton);
    });
    std::thread worker([&] {
        // The worker blocks in Question while the main thread keeps events running in qWaitFor, so
        // the queued call can create the window on the GUI thread.
        answer = Question("askSave", dlgYesNo);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    // Button2 of dlgYesNo is "No".
    EXPECT_EQ(answer.load(), dlgNo);
    EXPECT_TRUE(shownOnGuiThread.load());
}

// Swallows the calls queued to an object, as if it went away before they ran.
class DropCalls : public QObject {
public:
    // Calls queued to an object arrive as MetaCall events. Returning true discards such an event
    // without ever running the call.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) {
            ++dropped;
            return true;
        }
        return false;
    }
    int dropped = 0;
};

TEST_F(Presenter, DroppedCallReleasesTheWaitingThread) {
    TMessageWindowPresenter presenter;
    DropCalls drop;
    presenter.installEventFilter(&drop);
    std::atomic<bool> done{false};
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer = presenter.present(MessageRequest{dlgQuestion, msgDefault, dlgYesNo, "", "?"});
        done = true;
    });
    // The presenter's queued call is discarded, yet the waiting worker must still return, and it
    // gets dlgAbort.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_EQ(drop.dropped, 1);
    EXPECT_EQ(answer.load(), dlgAbort);
}

TEST_F(Presenter, RemovedPresenterLeavesNoWindowBehind) {
    RemoveMessageWindow();
    // Messages go to stderr again and questions answer dlgAbort, without a window (a
    // window that showed up all the same would answer dlgYes).
    auto answerer =
        onNextMessage([](TWin32msgForm& f) { QTest::mouseClick(button(f, 1), Qt::LeftButton); });
    // With no presenter installed, Question answers dlgAbort at once. Reinstalling keeps
    // TearDown's RemoveMessageWindow paired with an install.
    EXPECT_EQ(Question("askSave", dlgYesNo), dlgAbort);
    InstallMessageWindow();
}

} // namespace
} // namespace kvr4
