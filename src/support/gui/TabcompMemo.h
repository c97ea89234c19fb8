#pragma once
// TExtMemo: a read-only multi-line text control that lays its texts out in tab columns
// and wrapped lines before it shows them (the layout rules are in Tabcomp.h).

#include "support/Tabcomp.h"

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>

namespace kvr4 {

class TExtMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TExtMemo(QWidget* parent = nullptr);

    // Tab stops from a list of numbers in the current unit; the control's own tab stops
    // are put at the same pixel positions.
    void SetValues(const QString& list);
    // A change of unit parses the last list again.
    void SetMeasure(TTabWidthArt measure);
    void SetWordWrap(TFormatType format);
    void SetIdent(bool on);
    void SetSpacing(int pixels);
    // When set, Add shows a vertical scroll bar only if the lines do not fit.
    void SetAutoScroll(bool on);

    // Lays the text out to the control's width, appends its lines and returns how many
    // lines this text took (0 for an empty text).
    int Add(const QString& text);
    void Clear();

    // Lines held since the last Clear.
    int Lines() const { return Lines_; }
    // The height of one line as the control stacks them.
    int LineHeight() const;
    // The width lines are laid out to: the text area without a vertical scroll bar.
    int TextWidth() const;
    // The number of the line shown at the top (0: the first).
    int FirstVisibleLine() const { return firstVisibleBlock().blockNumber(); }
    // Pixel width of a text in the control's font.
    int MeasureText(const QString& text) const;

    const TTabDefinition& TabDefinition() const { return Def_; }
    // The tab stops the control shows its tab characters at, in pixels.
    QList<qreal> TabStops() const;

private:
    int unit() const;
    void applyTabStops();

    TTabDefinition Def_;
    int Lines_ = 0;
    bool AutoScroll_ = false;
};

} // namespace kvr4
