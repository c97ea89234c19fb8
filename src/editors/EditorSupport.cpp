/*
 * Helpers for the parameter editors. They copy 16- and 32-bit values in and out of a record's
 * bytes at a given offset, bind an edit to such a field, pick a list item by value and size and
 * set up numeric and text edits.
 */
#include "editors/EditorSupport.h"

#include "editors/Editval.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstring>

namespace kvr4 {

// The copy keeps the machine's byte order, and the offset is not checked against the record's
// size.
std::uint16_t ReadU16(const ParamSetRecord& record, std::size_t offset) {
    std::uint16_t v = 0;
    std::memcpy(&v, record.bytes() + offset, sizeof v);
    return v;
}

void WriteU16(ParamSetRecord& record, std::size_t offset, std::uint16_t value) {
    std::memcpy(record.bytes() + offset, &value, sizeof value);
}

std::uint32_t ReadU32(const ParamSetRecord& record, std::size_t offset) {
    std::uint32_t v = 0;
    std::memcpy(&v, record.bytes() + offset, sizeof v);
    return v;
}

void WriteU32(ParamSetRecord& record, std::size_t offset, std::uint32_t value) {
    std::memcpy(record.bytes() + offset, &value, sizeof value);
}

void BindField(TEditN* edit, ParamSetRecord& record, std::size_t offset, std::size_t width) {
    edit->SetPtrToData(record.bytes() + offset, width);
}

// The item values need not be sorted, since the last match wins. With items 10, 20, 30 and value
// 25 the selection is index 1 and 20 is returned. With value 5 no item matches, so `initial` stays
// selected.
std::uint32_t SelectLastNotAbove(QComboBox* list, std::uint32_t value, int initial) {
    int selected = initial;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i).toUInt() <= value) {
            selected = i;
        }
    }
    list->setCurrentIndex(selected);
    return list->currentData().toUInt();
}

void FitWidth(QLineEdit* edit, int chars) {
    // The widest digit or letter of the font times the characters, plus the frame and
    // margins the style puts around the text.
    const QFontMetrics fm(edit->font());
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QSize text(fm.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 8, fm.height());
    const int width =
        edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width();
    edit->setMinimumWidth(width);
}

void ConfigureNumber(TEditN* edit, TEditUD* updown) {
    edit->setEditType(etWord);
    edit->setEditFormat(etDec);
    edit->setEditStepType(etSliding);
    edit->setEditLengthAlign(0);
    edit->setEditPrecision(0);
    edit->setEditUpLow(etNone);
    edit->setEditKeyByTab(QLatin1Char('\t'));
    edit->EditColorOnFocus = Qt::white;
    edit->EditColorNoneFocus = Qt::white;
    edit->EditFontOnFocus = Qt::black;
    edit->EditFontNoneFocus = Qt::black;
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FitWidth(edit, 6);
    edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The buttons are associated after the edit's format and size are set, because setAssociate
    // takes its height from the edit's size hint.
    if (updown != nullptr) {
        updown->setAssociate(edit);
    }
}

// A later SetPtrToData on a string field replaces this limit with the field width minus one.
void ConfigureText(TEditN* edit, int chars) {
    edit->setEditType(etString);
    edit->setEditMaxChars(chars);
}

} // namespace kvr4
