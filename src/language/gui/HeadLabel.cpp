/*
 * Draws a label as a header strip: a horizontal gradient from the start colour to a darker shade
 * of it, filled over the whole rectangle, with the bold caption drawn in white and indented by
 * kIndent on both sides. SetStartColor repaints, and CaptionWidth measures the same font and
 * indents.
 */
#include "language/gui/HeadLabel.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

namespace kvr4 {

THeadLabel::THeadLabel(QWidget* parent) : QLabel(parent) {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void THeadLabel::SetStartColor(const QColor& color) {
    Start_ = color;
    update();
}

QColor THeadLabel::EndColor() const {
    // darker(250) gives the start colour at 1/2.5 of its brightness, so the right edge is always
    // darker than the left.
    return Start_.darker(250);
}

int THeadLabel::CaptionWidth() const {
    return QFontMetrics(font()).horizontalAdvance(text()) + 2 * kIndent;
}

void THeadLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0.0, Start_);
    gradient.setColorAt(1.0, EndColor());
    p.fillRect(rect(), gradient);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect().adjusted(kIndent, 0, -kIndent, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace kvr4
