#pragma once
// THeadLabel: a header strip with a colour gradient from left to right and its caption in
// bold white letters, as on top of the message window.

#include <QColor>
#include <QLabel>

namespace kvr4 {

class THeadLabel : public QLabel {
    Q_OBJECT
public:
    explicit THeadLabel(QWidget* parent = nullptr);

    // The colour at the left edge; the right edge takes a darker shade of it, so that the
    // white caption stays readable all along.
    void SetStartColor(const QColor& color);
    QColor StartColor() const { return Start_; }
    QColor EndColor() const;

    // Pixels between the edges and the caption.
    static constexpr int kIndent = 6;
    // Width the caption needs in the header's font, indents included.
    int CaptionWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor Start_{0, 0, 255};
};

} // namespace kvr4
