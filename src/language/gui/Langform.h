#pragma once
// Window texts from the language file: PlugWindowTexts and the TLangForm window base.
//
// Window definitions carry text keys where texts belong (a caption "aNew", a menu named
// "mDatei", a tab page named "tsModem"); plugging replaces them by the texts of the current
// language, class by class. The table of classes is in Langform.cpp.

#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QWidget>

#include <array>

namespace kvr4 {

// Sets the texts of the window and of every object it holds. Called when a window is
// first shown (TLangForm does it) and again after a language change.
void PlugWindowTexts(QWidget* window);

// Dynamic properties the plugging reads:
//   "kvr4Class" (QString): the component class where one Qt class stands for several, e.g.
//       "TAPHeadLabel", "TStaticText", "TPanel" on a QLabel, "TMenuItem" on a QAction,
//       "TSpeedButton" on a QToolButton, "TCheckGroupBox" or "TRadioGroup" on a QGroupBox.
//   "tag" (int): the numeric tag of a tab page; 1 or more: the page is keyed by its name.
//   "subCaption" (QString): written on a TAPHeadLabel, the text of key name + "Sub".
inline constexpr const char* kClassProperty = "kvr4Class";
inline constexpr const char* kTagProperty = "tag";
inline constexpr const char* kSubCaptionProperty = "subCaption";

inline constexpr int kMaxLanguageItems = 16;

// The width a window needs for its title to show whole in a title bar: the title in the
// desktop's title font, with room for the window icon and the title-bar buttons.
int TitleBarWidth(const QWidget* window);

// Base of every window whose texts come from the language file. The texts are plugged
// once, after the derived class has built its components and before the window is first
// shown (Qt polishes a widget right before its first show). A derived class that needs
// the texts earlier calls PlugTexts() at the end of its constructor.
template <class Base> class TLangFormT : public Base {
public:
    explicit TLangFormT(QWidget* parent = nullptr) : Base(parent) {}

    void PlugTexts() {
        Plugged_ = true;
        PlugWindowTexts(this);
    }

    // The language menu of this window (built by the language menu code): its entry and
    // up to 16 items, empty after construction.
    QMenu* LanguageMenu = nullptr;
    std::array<QAction*, kMaxLanguageItems> LanguageItems{};

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Polish && !Plugged_) {
            PlugTexts();
        }
        return Base::event(e);
    }

private:
    bool Plugged_ = false;
};

using TLangForm = TLangFormT<QMainWindow>;
using TLangDialog = TLangFormT<QDialog>;
using TLangWidget = TLangFormT<QWidget>;

} // namespace kvr4
