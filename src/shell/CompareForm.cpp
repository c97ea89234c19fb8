/*
 * Builds a dialog with an identity label, a read-only three-column table, and a bottom row holding
 * a filter check box, a summary label and a close button, then calls PlugTexts and Fill. Fill asks
 * CompareRows for the lines from the stored input and rebuilds every table item. It also counts
 * the differing lines into Differing_, sets the summary and identity texts and reapplies the
 * filter. ApplyFilter reads the differs flag that Fill stored in each row's first item, so it
 * relies on Fill having created every cell. A language change refills the whole table, so headers,
 * cell texts and tooltips follow the new language.
 */
#include "shell/CompareForm.h"

#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "params/FieldPresentation.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kvr4 {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// A light red that black text stays readable on, in light and dark styles alike.
const QColor kDiffering(255, 214, 204);

} // namespace

TCompareForm::TCompareForm(TCompareInput input, QWidget* parent)
    : TLangDialog(parent), Input_(std::move(input)) {
    setObjectName("CompareForm");
    setWindowTitle("CompareForm");
    auto* layout = new QVBoxLayout(this);
    Identity_ = new QLabel(this);
    Identity_->setObjectName("cmpIdentity");
    Identity_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Identity_);

    Table_ = new QTableWidget(this);
    Table_->setObjectName("cmpTable");
    Table_->setColumnCount(3);
    Table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table_->verticalHeader()->setVisible(false);
    Table_->setWordWrap(false);
    Table_->setFocusPolicy(Qt::NoFocus);
    Table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 8 pixels, so a 16-pixel font gives 24-pixel
    // rows.
    Table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    Table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The label column takes the width of its longest text, and the two value columns share the
    // rest equally.
    Table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Table_->setAlternatingRowColors(false);
    layout->addWidget(Table_, 1);

    auto* bottom = new QHBoxLayout;
    OnlyDiff_ = new QCheckBox("cmpOnlyDiff", this);
    OnlyDiff_->setObjectName("cmpOnlyDiff");
    bottom->addWidget(OnlyDiff_);
    Summary_ = new QLabel(this);
    Summary_->setObjectName("cmpSummary");
    bottom->addWidget(Summary_, 1);
    auto* close = new QPushButton("cmpClose", this);
    close->setObjectName("cmpClose");
    close->setDefault(true);
    close->setFocus();
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Toggling only hides or shows the existing rows; it never rebuilds them.
    connect(OnlyDiff_, &QCheckBox::toggled, this, &TCompareForm::ApplyFilter);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    PlugTexts();
    Fill();
    resize(760, 560);
}

TCompareForm::~TCompareForm() = default;

void TCompareForm::Fill() {
    Table_->setHorizontalHeaderLabels({qt(LanguageStr("cmpField")), qt(LanguageStr("cmpOpenSet")),
                                       qt(LanguageStr("cmpAdapter"))});
    const std::vector<TCompareRow> rows =
        CompareRows(Input_.OpenSet, Input_.Adapter, Input_.Mode, Input_.Differing);
    Table_->setRowCount(static_cast<int>(rows.size()));
    // The count restarts because Fill runs again on every language change; without the reset it
    // would add up across refills.
    Differing_ = 0;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TCompareRow& row = rows[static_cast<std::size_t>(r)];
        const QString texts[] = {qt(row.Label), qt(row.Left), qt(row.Right)};
        // Where the editor shows the field: page and group.
        QString place;
        // A row whose Id has no field row gets an empty tooltip.
        if (const TFieldRow* field = FindFieldRow(row.Id)) {
            place = qt(LanguageStr(field->Page));
            if (!field->Group.empty()) {
                // Page and group are joined by a single right-pointing angle quote, as in "Page ›
                // Group"; with no group the tooltip is the page alone.
                place += QStringLiteral(" \u203A ") + qt(LanguageStr(field->Group));
            }
        }
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Every cell of a row carries the differs flag in UserRole and the field id in
            // UserRole + 1, but ApplyFilter reads only the first column.
            item->setData(Qt::UserRole, row.Differs);
            item->setData(Qt::UserRole + 1, qt(row.Id));
            item->setToolTip(place);
            if (row.Differs) {
                item->setBackground(kDiffering);
                // Black text is forced because the background is the fixed light red, and a dark
                // style's light text would not be readable on it.
                item->setForeground(Qt::black);
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            Table_->setItem(r, c, item);
        }
        // This counts rows, not cells: a differing row adds 1 however many columns it has.
        Differing_ += row.Differs ? 1 : 0;
    }
    Summary_->setText(Differing_ == 0
                          ? qt(LanguageStr("cmpAllEqual"))
                          : qt(FormatMessageText(LanguageStr("cmpDiffCount"),
                                                 {static_cast<std::int64_t>(Differing_)})));
    Identity_->setText(Input_.Identity.empty()
                           ? qt(LanguageStr("cmpNoIdentity"))
                           : qt(FormatMessageText(LanguageStr("cmpIdentity"), {Input_.Identity})));
    // Reapplying the filter keeps the check box's current state in effect for the freshly built
    // rows.
    ApplyFilter();
}

void TCompareForm::ApplyFilter() {
    const bool only = OnlyDiff_->isChecked();
    for (int r = 0; r < Table_->rowCount(); ++r) {
        // item(r, 0) exists for every row because Fill sets all three cells before it calls this.
        const bool differs = Table_->item(r, 0)->data(Qt::UserRole).toBool();
        Table_->setRowHidden(r, only && !differs);
    }
}

void TCompareForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The table is refilled before the base class sees the event.
        Fill();
    }
    TLangDialog::changeEvent(event);
}

} // namespace kvr4
