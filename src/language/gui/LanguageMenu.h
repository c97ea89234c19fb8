#pragma once
// The language menu: one item per language file found at start-up, captioned from the
// file's header in its own language. Choosing one loads that language, stores the choice
// and re-plugs the texts of the window that owns the menu.

#include "language/Win32lib.h"
#include "language/gui/Langform.h"

#include <QAction>
#include <QMenuBar>

#include <string>

namespace kvr4 {

class TLanguageItem : public QAction {
    Q_OBJECT
public:
    TLanguageItem(TLangForm* window, TAppSprache sprache, QObject* parent)
        : QAction(parent), Sprache(sprache), Window(window) {}
    TAppSprache Sprache;
    TLangForm* Window;
    int ImageBase = 0;
};

// The caption with an access key: its own, or "&" before its first letter that `taken`
// does not hold yet. The key is added to `taken`.
QString WithAccessKey(const QString& caption, QString& taken);

// Adds the entry "MenuLanguage" with the items ItemLanguage0.. to the window's menu bar;
// nothing when no language file is registered. Image offset above 0: each item's image
// index is its language number + offset.
void BuildLanguageMenu(TLangForm* window, QMenuBar* menu, int imageOffset);
// Enables or disables the window's language menu entry, if it has one.
void EnableLanguageMenu(TLangForm* window, bool enabled);

// The help file of the language in the settings ("Application"/"Language"): the first of
// <name>.html, <name>.HLP, KVR4par_<name>.html in the program folder, then in the data
// folders, where <name> is the file-name part of the value; empty when none exists.
std::string HelpFileForLanguage();

// The application's help file, as set by UpdateHelpFile (empty: none).
std::string& AppHelpFile();
// Sets AppHelpFile() to HelpFileForLanguage().
void UpdateHelpFile();

} // namespace kvr4
