#pragma once
// What the editor tests share: an offscreen application, a main window stand-in that does
// what the real one does with the Save and Send buttons, a scripted password prompt, and
// the language files of the program.

#include "editors/Askpass.h"
#include "editors/ParamEditor.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"

#include "testkit/GuiApplication.h"
#include "testkit/MessageRecorder.h"
#include "testkit/ProgramLanguage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>

namespace kvr4::test {

// Save and Send as the main window runs them: validate, stop on a failure, else store.
class FakeHost : public IEditorHost {
public:
    void aSaveExecute() override { run(saves); }
    void aWriteExecute() override { run(writes); }
    TParamEditor* editor = nullptr;
    int saves = 0;
    int writes = 0;

private:
    void run(int& count) {
        if (editor == nullptr || !editor->ValidateEditor()) {
            return;
        }
        editor->StoreFields();
        ++count;
    }
};

// Answers the prompt from a script; every question is counted, the entries it was asked
// about are kept for the checks.
class ScriptedPrompt : public IPasswordPrompt {
public:
    ScriptedPrompt() : previous_(SetPasswordPrompt(this)) {}
    ~ScriptedPrompt() override { SetPasswordPrompt(previous_); }
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    int Ask(const QString& first, QWidget* /*parent*/) override {
        asked.push_back(first);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected password prompt";
            return kPasswordGivenUp;
        }
        const int a = answers.front();
        answers.pop_front();
        return a;
    }

    std::deque<int> answers;
    std::vector<QString> asked;

private:
    IPasswordPrompt* previous_;
};

// Shows a window and waits until it is the active one, so that focus changes arrive.
inline bool ShowActive(QWidget* w) {
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

inline bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

// Types text as key presses carrying the characters (QTest::keyClicks takes ASCII only).
inline void TypeText(QWidget* target, const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(target, &release);
    }
}

// Puts the focus into a field (entering it) and replaces its text by typing.
inline void TypeInto(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([field] { return field->hasFocus(); }))
        << field->objectName().toStdString();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    TypeText(field, text);
}

} // namespace kvr4::test
