/*
 * Shows laid-out text in a read-only, frameless, unwrapped plain-text control. Each Add sets the
 * tab definition's control width to the current text width and has the definition format the text,
 * measuring in pixels with the control's font. It then appends the resulting lines and adds their
 * count to Lines_. SetValues parses a tab list in the current unit and copies the resulting pixel
 * positions into the document's default text option, so tab characters land on the same columns.
 * With auto-scroll on, Lines_ decides whether the vertical scroll bar shows.
 */
#include "support/gui/TabcompMemo.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace kvr4 {

TExtMemo::TExtMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // The lines are broken by the layout, to the control's width; the control itself
    // must not break them again, or its lines would no longer match the count.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A zero margin lets the laid-out width match the contents rect; TextWidth and Add still
    // subtract the margin, so both stay right if it is changed.
    document()->setDocumentMargin(0);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    Def_.Format = emControlWidth;
    Def_.Measure = emAverage;
    // This is the width before the widget is laid out; SetValues and Add set it again from the
    // current size each time.
    Def_.SetControlWidth(TextWidth());
    applyTabStops();
}

int TExtMemo::unit() const {
    const QFontMetrics fm(font());
    switch (Def_.Measure) {
    case emPixels:
        return 1;
    case emAverage_Leading:
        // The font's internal leading: its height above the character size.
        return fm.averageCharWidth() + std::max(0, fm.height() - QFontInfo(font()).pixelSize());
    case emMaximum:
        return fm.maxWidth();
    case emAverage:
    case emRuler: // no ruler here: measured like emAverage
        break;
    }
    return fm.averageCharWidth();
}

void TExtMemo::SetValues(const QString& list) {
    Def_.SetControlWidth(TextWidth());
    // unit() is read at call time, so a later font change moves no stops until SetValues runs
    // again.
    Def_.SetValues(list.toStdString(), unit());
    applyTabStops();
}

void TExtMemo::SetMeasure(TTabWidthArt measure) {
    // The same unit would parse to the same stops, so nothing is redone.
    if (measure == Def_.Measure) {
        return;
    }
    Def_.Measure = measure;
    // The last list's text is parsed again, converting the same numbers with the new unit.
    SetValues(QString::fromStdString(Def_.Values()));
}

void TExtMemo::SetWordWrap(TFormatType format) {
    // Only stored in the definition; texts already shown keep their layout.
    Def_.Format = format;
}

void TExtMemo::SetIdent(bool on) {
    Def_.Ident = on;
}

void TExtMemo::SetSpacing(int pixels) {
    Def_.Spacing = pixels;
}

void TExtMemo::SetAutoScroll(bool on) {
    AutoScroll_ = on;
}

void TExtMemo::applyTabStops() {
    QTextOption option = document()->defaultTextOption();
    QList<QTextOption::Tab> tabs;
    for (int position : Def_.Positions()) {
        // Each position from the definition becomes a left-aligned stop at that many pixels.
        tabs.append(QTextOption::Tab(position, QTextOption::LeftTab));
    }
    option.setTabs(tabs);
    document()->setDefaultTextOption(option);
}

QList<qreal> TExtMemo::TabStops() const {
    QList<qreal> stops;
    for (const QTextOption::Tab& tab : document()->defaultTextOption().tabs()) {
        stops.append(tab.position);
    }
    return stops;
}

int TExtMemo::LineHeight() const {
    // The control stacks lines by their full height, the leading included.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
}

int TExtMemo::TextWidth() const {
    const int margin = static_cast<int>(std::ceil(document()->documentMargin()));
    return std::max(0, contentsRect().width() - 2 * margin);
}

int TExtMemo::MeasureText(const QString& text) const {
    return QFontMetrics(font()).horizontalAdvance(text);
}

int TExtMemo::Add(const QString& text) {
    Def_.SetControlWidth(TextWidth());
    const QFontMetrics fm(font());
    // Called by the definition for each piece it measures; the string_view need not be
    // null-terminated, so its length is passed explicitly.
    const TTextMeasure measure = [&fm](std::string_view s) {
        return fm.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    };
    const std::string laidOut = Def_.FormatText(text.toStdString(), measure);
    const int count = Def_.LineCount();
    // An empty text yields no lines; skipping appendPlainText keeps it from adding an empty
    // paragraph.
    if (count > 0) {
        QString lines = QString::fromStdString(laidOut);
        // CR LF pairs become LF so each laid-out line turns into one block with no stray carriage
        // return.
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        appendPlainText(lines);
        Lines_ += count;
    }
    if (AutoScroll_) {
        const int room =
            contentsRect().height() - 2 * static_cast<int>(std::ceil(document()->documentMargin()));
        // Example: room 200 and line height 16 give no bar for 12 lines (192) and a bar from 13
        // lines (208).
        setVerticalScrollBarPolicy(Lines_ * LineHeight() <= room ? Qt::ScrollBarAlwaysOff
                                                                 : Qt::ScrollBarAlwaysOn);
    }
    return count;
}

void TExtMemo::Clear() {
    // The scroll bar policy set by the last Add stays until the next Add.
    clear();
    Lines_ = 0;
}

} // namespace kvr4
