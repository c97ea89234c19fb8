/*
 * Builds a window's language menu and keeps the help file in step with the language. Each menu
 * item carries its language and owning window. Triggering an item runs switchLanguage, which loads
 * the language, re-plugs the window's texts, picks the help file again and sends the window a
 * LanguageChange event, and then re-checks the items against AppSprache. HelpFileForLanguage
 * searches the program and data folders, and AppHelpFile holds its result in a function-local
 * static.
 */
#include "language/gui/LanguageMenu.h"

#include "language/Settings.h"
#include "language/TextLookup.h"
#include "platform/FileSystem.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

namespace kvr4 {

namespace {

// Change_Language must come first: PlugWindowTexts and the help-file search then see the new
// language.
void switchLanguage(TLanguageItem* item) {
    Change_Language(item->Sprache);
    PlugWindowTexts(item->Window);
    UpdateHelpFile();
    // Texts the window composes itself (list items, hints) follow the language change.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(item->Window, &change);
}

} // namespace

// Examples: "&Datei" is returned unchanged and adds 'd' to taken; "Deutsch" with taken "d" becomes
// "D&eutsch" and taken becomes "de".
QString WithAccessKey(const QString& caption, QString& taken) {
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    // An '&' followed by any character other than another '&' already marks the access key.
    if (amp >= 0 && amp + 1 < caption.size() && caption[amp + 1] != QLatin1Char('&')) {
        taken += caption[amp + 1].toLower();
        return caption;
    }
    if (amp >= 0) {
        return caption; // "&&" stands for the character itself: leave such a caption alone
    }
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i].toLower();
        if (c.isLetterOrNumber() && !taken.contains(c)) {
            taken += c;
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
        }
    }
    return caption;
}

void BuildLanguageMenu(TLangForm* window, QMenuBar* menu, int imageOffset) {
    if (window == nullptr || menu == nullptr || AppSpracheCount() == 0) {
        return;
    }
    auto* entry = new QMenu(QString::fromStdString(LanguageStr("Sprache")), window);
    entry->setObjectName("MenuLanguage");
    window->LanguageMenu = entry;
    menu->addMenu(entry);
    // One language at a time: the items are one exclusive choice.
    auto* group = new QActionGroup(entry);
    group->setExclusive(true);
    QString keys; // the access keys taken so far
    // At most as many items as the window's LanguageItems array holds (16).
    const int count = static_cast<int>(std::min(AppSpracheCount(), window->LanguageItems.size()));
    for (int i = 0; i < count; ++i) {
        const std::string text = LanguageMenuStr(i);
        // A language with an empty caption gets no item; its array slot stays null, which the loop
        // in the triggered handler skips through qobject_cast.
        if (text.empty()) {
            continue;
        }
        auto* item = new TLanguageItem(window, LanguageMenuSprache(i), window);
        item->setObjectName(QString("ItemLanguage%1").arg(i));
        // Marked as a menu item so that PlugWindowTexts keys it by its object name and leaves it
        // unchanged when the language file has no such key.
        item->setProperty(kClassProperty, "TMenuItem");
        item->setText(WithAccessKey(QString::fromStdString(text), keys));
        item->setCheckable(true);
        group->addAction(item);
        item->setChecked(item->Sprache == AppSprache);
        if (imageOffset > 0) {
            item->ImageBase = LanguageMenuBitmap(i);
            item->setProperty("imageIndex", item->ImageBase + imageOffset);
        }
        window->LanguageItems[static_cast<std::size_t>(i)] = item;
        // After the switch every item is re-checked against AppSprache, which keeps the marks
        // right whatever Change_Language ends up setting.
        QObject::connect(item, &QAction::triggered, item, [item, window] {
            switchLanguage(item);
            for (QAction* other : window->LanguageItems) {
                if (auto* li = qobject_cast<TLanguageItem*>(other)) {
                    li->setChecked(li->Sprache == AppSprache);
                }
            }
        });
        entry->addAction(item);
    }
}

void EnableLanguageMenu(TLangForm* window, bool enabled) {
    if (window != nullptr && window->LanguageMenu != nullptr) {
        window->LanguageMenu->setEnabled(enabled);
        window->LanguageMenu->menuAction()->setEnabled(enabled);
    }
}

std::string HelpFileForLanguage() {
    std::string value = GetINI("Application", "Language");
    const std::size_t slash = value.find_last_of("/\\");
    if (slash != std::string::npos) {
        value = value.substr(slash + 1);
    }
    const std::size_t dot = value.rfind('.');
    // dot > 0 keeps a name that only starts with a dot whole instead of emptying it.
    if (dot != std::string::npos && dot > 0) {
        value.resize(dot);
    }
    // With no usable setting, the help file is named after the current language's letter.
    if (value.empty()) {
        value = LanguageLetter(AppSprache);
    }
    std::vector<std::string> dirs{AppPath};
    for (const std::string& d : LanguageDataDirs()) {
        dirs.push_back(WithTrailingSlash(d));
    }
    std::vector<std::string> names;
    if (!value.empty()) {
        names = {value + ".html", value + ".HLP", "KVR4par_" + value + ".html"};
    }
    // The generic names come last; the program folder is searched with every name before any data
    // folder.
    names.emplace_back("KVR4par.html");
    names.emplace_back("KVR4par.HLP");
    for (const std::string& dir : dirs) {
        for (const std::string& name : names) {
            if (FileExists(dir + name)) {
                return dir + name;
            }
        }
    }
    return {};
}

std::string& AppHelpFile() {
    static std::string file;
    return file;
}

void UpdateHelpFile() {
    AppHelpFile() = HelpFileForLanguage();
}

} // namespace kvr4
