/*
 * Builds a window's language menu from the language list, with one checkable action per language,
 * and switches the program's language when an action is triggered. A switch changes the language,
 * reloads the window's texts, picks the help file again through HelpFileForLanguage and sends a
 * LanguageChange event. After that, every action's check mark is recomputed from AppSprache. The
 * chosen help file is held in a function-local static, which is read and written through
 * AppHelpFile.
 */
#include "language/LanguageMenu.h"

#include "language/Settings.h"
#include "language/TextLookup.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

namespace kvr4 {

namespace {

// Order matters: the language changes first, so the texts plugged into the window and the help
// file chosen next already belong to the new language.
void switchLanguage(TLanguageItem* item) {
    Change_Language(item->Sprache);
    PlugWindowTexts(item->Window);
    UpdateHelpFile();
    // Texts the window composes itself (list items, hints) follow the language change.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(item->Window, &change);
}

} // namespace

void BuildLanguageMenu(TLangForm* window, QMenuBar* menu, int imageOffset) {
    if (window == nullptr || menu == nullptr || AppSpracheCount() == 0) {
        return;
    }
    auto* entry = new QMenu(QString::fromStdString(LanguageStr("Sprache")), window);
    entry->setObjectName("MenuLanguage");
    window->LanguageMenu = entry;
    menu->addMenu(entry);
    // Slots beyond the shorter of the two lists are left untouched, so LanguageItems must be sized
    // before the call. A language with an empty menu text also leaves its slot as it was.
    const int count = static_cast<int>(std::min(AppSpracheCount(), window->LanguageItems.size()));
    for (int i = 0; i < count; ++i) {
        const std::string text = LanguageMenuStr(i);
        if (text.empty()) {
            continue;
        }
        auto* item = new TLanguageItem(window, LanguageMenuSprache(i), window);
        item->setObjectName(QString("ItemLanguage%1").arg(i));
        item->setProperty(kClassProperty, "TMenuItem");
        item->setText(QString::fromStdString(text));
        item->setCheckable(true);
        item->setChecked(item->Sprache == AppSprache);
        // Images are set only for a positive offset; the index is the language's bitmap plus that
        // offset.
        if (imageOffset > 0) {
            item->ImageBase = LanguageMenuBitmap(i);
            item->setProperty("imageIndex", item->ImageBase + imageOffset);
        }
        window->LanguageItems[static_cast<std::size_t>(i)] = item;
        // The action is the connection's context, so the handler goes away with it. After a
        // switch, only the items whose language equals AppSprache stay checked.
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
    // Example: a setting of lang/EN.txt gives EN, so the names tried are EN.html, EN.HLP,
    // KVR4par_EN.html, then KVR4par.html and KVR4par.HLP. A leading dot is kept, because the dot
    // must lie past position 0 to be cut.
    const std::size_t slash = value.find_last_of("/\\");
    if (slash != std::string::npos) {
        value = value.substr(slash + 1);
    }
    const std::size_t dot = value.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        value.resize(dot);
    }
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
    names.emplace_back("KVR4par.html");
    names.emplace_back("KVR4par.HLP");
    // Each folder is searched for every name before the next folder is tried, with AppPath first
    // and then the language data folders. If nothing is found, the result is an empty path.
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
