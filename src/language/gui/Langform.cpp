#include "language/gui/Langform.h"

#include "language/TextLookup.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <string>

namespace kvr4 {

namespace {

std::string toStd(const QString& s) {
    return s.toStdString();
}
QString toQt(const std::string& s) {
    return QString::fromStdString(s);
}

// Keyed by caption: the key is the caption as the window definition gave it. The key and
// the text put in its place are remembered, so that plugging again after a language
// change looks up the key again instead of the previous language's text. A caption that
// code changed since (it no longer equals the text put in) is taken as the new key.
constexpr const char* kKeyProperty = "kvr4Key";
constexpr const char* kPluggedProperty = "kvr4Plugged";

QString captionKey(QObject* o, const QString& caption) {
    const QVariant plugged = o->property(kPluggedProperty);
    if (plugged.isValid() && plugged.toString() == caption) {
        return o->property(kKeyProperty).toString();
    }
    return caption;
}

void remember(QObject* o, const QString& key, const QString& text) {
    o->setProperty(kKeyProperty, key);
    o->setProperty(kPluggedProperty, text);
}

// Looks up the caption's key and writes the result back through set.
void plugCaption(QObject* o, const QString& caption, bool convert,
                 const std::function<void(const QString&)>& set) {
    const QString key = captionKey(o, caption);
    const QString text = toQt(convert ? ConvertStr(toStd(key)) : LanguageStr(toStd(key)));
    remember(o, key, text);
    set(text);
}

QString trimControl(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) {
        --e;
    }
    return toQt(s.substr(b, e - b));
}

// A menu entry keyed by its name: "caption,hint" or a caption alone (looked up once more).
// An unknown name leaves the entry as it is.
void plugMenuItem(QAction* a, const QString& name,
                  const std::function<void(const QString&)>& setCaption) {
    if (name.isEmpty() || a->isSeparator()) {
        return;
    }
    const std::string key = toStd(name);
    const std::string t = LanguageStr(key);
    if (t == key) {
        return;
    }
    const std::size_t comma = t.find(',');
    if (comma != std::string::npos) {
        setCaption(toQt(t.substr(0, comma)));
        const QString hint = trimControl(t.substr(comma + 1));
        a->setToolTip(hint);
        a->setStatusTip(hint);
    } else {
        setCaption(toQt(LanguageStr(t)));
    }
}

// Header sections are no objects: their key and plugged text ride along as item data.
constexpr int kItemKeyRole = Qt::UserRole + 0x4B56;
constexpr int kItemPluggedRole = Qt::UserRole + 0x4B57;

QString sectionKey(const QVariant& key, const QVariant& plugged, const QString& text) {
    return plugged.isValid() && plugged.toString() == text ? key.toString() : text;
}

QString plugSection(const QVariant& key, const QVariant& plugged, const QString& text) {
    return toQt(ConvertStr(toStd(sectionKey(key, plugged, text))));
}

// Objects Qt makes for its own widgets (scroll buttons of a tab bar, a tool bar's
// extension button, a menu's own action) are not components of the window.
bool isQtInternal(QObject* o) {
    if (o->objectName().startsWith(QLatin1String("qt_"))) {
        return true;
    }
    if (auto* a = qobject_cast<QAction*>(o)) {
        auto* menu = qobject_cast<QMenu*>(a->parent());
        return menu != nullptr && menu->menuAction() == a;
    }
    return false;
}

// The class a component stands for: its "kvr4Class" property, else its exact Qt class.
QString componentClass(QObject* o) {
    const QVariant c = o->property(kClassProperty);
    if (c.isValid()) {
        return c.toString();
    }
    return QString::fromLatin1(o->metaObject()->className());
}

void plugTabSheet(QWidget* page, QTabWidget* tabs) {
    const int index = tabs->indexOf(page);
    if (index < 0) {
        return;
    }
    const int tag = page->property(kTagProperty).toInt();
    if (tag >= 1) {
        tabs->setTabText(index, toQt(ConvertStr(toStd(page->objectName()))));
    } else {
        plugCaption(page, tabs->tabText(index), true,
                    [&](const QString& t) { tabs->setTabText(index, t); });
    }
}

// The tab widget a page belongs to (a page's parent is the tab widget's stack).
QTabWidget* tabWidgetOf(QWidget* w) {
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (stack == nullptr) {
        return nullptr;
    }
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs != nullptr && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

} // namespace

int TitleBarWidth(const QWidget* window) {
    // Title bars draw their text bold and somewhat larger than the application font; the
    // icon and three buttons take about six line heights beside it.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    font.setPointSizeF(std::max(font.pointSizeF(), window->font().pointSizeF()) * 1.1);
    const QFontMetrics fm(font);
    return fm.horizontalAdvance(window->windowTitle()) + 6 * fm.height();
}

// Component classes and their Qt counterparts:
//
// | class          | Qt object                                 | key from        | lookup      |
// result goes to         |
// |----------------|-------------------------------------------|-----------------|-------------|------------------------|
// | TAction        | QAction (not marked "TMenuItem")          | text            | ConvertStr  |
// text                   | | TLabel         | QLabel                                    | text |
// ConvertStr  | text                   | | TLMDLabel      | QLabel, kvr4Class "TLMDLabel" | text |
// ConvertStr  | text                   | | TStaticText    | QLabel, kvr4Class "TStaticText" | text
// | ConvertStr  | text                   | | TPanel         | QLabel, kvr4Class "TPanel" | text |
// ConvertStr  | text                   | | TAPHeadLabel   | QLabel, kvr4Class "TAPHeadLabel" |
// text; name+"Sub"| ConvertStr  | text; "subCaption" (empty if no such key) | | TTabSheet      | a
// QTabWidget page, int property "tag"     | tab text (tag<1) or page name | ConvertStr | tab text |
// | THeaderControl | QTableWidget (horizontal header items)    | each item text  | ConvertStr  |
// that item              | | TListView      | QTreeWidget (header item columns)         | each
// column     | ConvertStr  | that column            | | TGroupBox      | QGroupBox | title |
// ConvertStr  | title                  | | TCheckGroupBox | QGroupBox, kvr4Class "TCheckGroupBox"
// | title           | ConvertStr  | title                  | | TRadioGroup    | QGroupBox,
// kvr4Class "TRadioGroup"        | title           | ConvertStr  | title (buttons inside are
// plugged on their own) | | TButton        | QPushButton                               | text |
// LanguageStr | text                   | | TToolButton    | QToolButton | object name     |
// LanguageStr | tool tip and status tip| | TSpeedButton   | QToolButton, kvr4Class "TSpeedButton"
// | object name     | LanguageStr | tool tip and status tip| | TCheckBox      | QCheckBox | text |
// LanguageStr | text                   | | TRadioButton   | QRadioButton | text            |
// LanguageStr | text                   | | TMenuItem      | QMenu (its title), or QAction marked
// "TMenuItem" | object name | LanguageStr | "caption,hint": text and tips; else LanguageStr(text)
// as text |
//
// Classes match exactly: a subclass (say a numeric edit derived from QLineEdit, or a
// QLabel subclass without kvr4Class) is left alone, as is every class not listed.
void PlugWindowTexts(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    const QString caption = window->windowTitle();
    const QString title = toQt(LanguageStr(toStd(caption)));
    if (title != caption) {
        window->setWindowTitle(title);
    }

    const QList<QObject*> objects = window->findChildren<QObject*>();
    for (QObject* o : objects) {
        if (isQtInternal(o)) {
            continue;
        }
        const QString cls = componentClass(o);
        if (cls == "QAction" || cls == "TAction") {
            auto* a = qobject_cast<QAction*>(o);
            if (a != nullptr && !a->isSeparator()) {
                plugCaption(a, a->text(), true, [a](const QString& t) { a->setText(t); });
            }
        } else if (cls == "TMenuItem") {
            if (auto* a = qobject_cast<QAction*>(o)) {
                plugMenuItem(a, a->objectName(), [a](const QString& t) { a->setText(t); });
            } else if (auto* m = qobject_cast<QMenu*>(o)) {
                plugMenuItem(m->menuAction(), m->objectName(),
                             [m](const QString& t) { m->setTitle(t); });
            }
        } else if (cls == "QMenu") {
            auto* m = qobject_cast<QMenu*>(o);
            plugMenuItem(m->menuAction(), m->objectName(),
                         [m](const QString& t) { m->setTitle(t); });
        } else if (cls == "QLabel" || cls == "TLabel" || cls == "TLMDLabel" ||
                   cls == "TStaticText" || cls == "TPanel" || cls == "TAPHeadLabel") {
            auto* l = qobject_cast<QLabel*>(o);
            if (l == nullptr) {
                continue;
            }
            plugCaption(l, l->text(), true, [l](const QString& t) { l->setText(t); });
            if (cls == "TAPHeadLabel") {
                const std::string key = toStd(l->objectName()) + "Sub";
                const std::string sub = ConvertStr(key);
                l->setProperty(kSubCaptionProperty, sub == key ? QString() : toQt(sub));
            }
        } else if (cls == "QGroupBox" || cls == "TGroupBox" || cls == "TCheckGroupBox" ||
                   cls == "TRadioGroup") {
            if (auto* g = qobject_cast<QGroupBox*>(o)) {
                plugCaption(g, g->title(), true, [g](const QString& t) { g->setTitle(t); });
            }
        } else if (cls == "QPushButton" || cls == "TButton" || cls == "QCheckBox" ||
                   cls == "TCheckBox" || cls == "QRadioButton" || cls == "TRadioButton") {
            if (auto* b = qobject_cast<QAbstractButton*>(o)) {
                plugCaption(b, b->text(), false, [b](const QString& t) { b->setText(t); });
            }
        } else if (cls == "QToolButton" || cls == "TToolButton" || cls == "TSpeedButton") {
            auto* b = qobject_cast<QToolButton*>(o);
            if (b != nullptr && !b->objectName().isEmpty()) {
                const QString hint = toQt(LanguageStr(toStd(b->objectName())));
                b->setToolTip(hint);
                b->setStatusTip(hint);
            }
        } else if (cls == "QTableWidget" || cls == "THeaderControl") {
            auto* table = qobject_cast<QTableWidget*>(o);
            for (int c = 0; table != nullptr && c < table->columnCount(); ++c) {
                if (QTableWidgetItem* item = table->horizontalHeaderItem(c)) {
                    const QString text = plugSection(item->data(kItemKeyRole),
                                                     item->data(kItemPluggedRole), item->text());
                    item->setData(kItemKeyRole,
                                  sectionKey(item->data(kItemKeyRole), item->data(kItemPluggedRole),
                                             item->text()));
                    item->setData(kItemPluggedRole, text);
                    item->setText(text);
                }
            }
        } else if (cls == "QTreeWidget" || cls == "TListView") {
            auto* tree = qobject_cast<QTreeWidget*>(o);
            QTreeWidgetItem* header = tree != nullptr ? tree->headerItem() : nullptr;
            for (int c = 0; header != nullptr && c < header->columnCount(); ++c) {
                const QVariant key = header->data(c, kItemKeyRole);
                const QVariant plugged = header->data(c, kItemPluggedRole);
                const QString text = plugSection(key, plugged, header->text(c));
                header->setData(c, kItemKeyRole, sectionKey(key, plugged, header->text(c)));
                header->setData(c, kItemPluggedRole, text);
                header->setText(c, text);
            }
        }
        if (auto* w = qobject_cast<QWidget*>(o)) {
            if (QTabWidget* tabs = tabWidgetOf(w)) {
                plugTabSheet(w, tabs);
            }
        }
    }
}

} // namespace kvr4
