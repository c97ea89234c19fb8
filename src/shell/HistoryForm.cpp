#include "shell/HistoryForm.h"

#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "platform/History.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kvr4 {

namespace {

QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr const char* kColumnKeys[THistoryModel::cCount] = {
    "hiWhen", "hiJob", "hiMode", "hiPort", "hiAdapter", "hiFile", "hiResult", "hiDuration"};

} // namespace

std::vector<THistoryLine> LoadHistoryLines() {
    const THistoryRead read = ReadHistory();
    std::vector<THistoryLine> lines;
    lines.reserve(read.Entries.size());
    for (auto e = read.Entries.rbegin(); e != read.Entries.rend(); ++e) {
        THistoryLine l;
        // "2026-12-13T04:11:42Z" shown as "2026-12-13 04:11:42".
        l.When = e->Time;
        if (l.When.size() == 20 && l.When[10] == 'T') {
            l.When = l.When.substr(0, 10) + " " + l.When.substr(11, 8);
        }
        l.Job = e->Job;
        l.Mode = LanguageStr(e->Mode == "ts" ? "Adapter_2" : "Adapter_1");
        const std::string& device = e->DeviceById.empty() ? e->Device : e->DeviceById;
        l.Port = e->Port.empty()  ? device
                 : device.empty() ? e->Port
                                  : e->Port + " (" + device + ")";
        l.Adapter = e->Identity.Text();
        l.File = e->File;
        l.Ok = e->Result == 0;
        l.Result = e->ResultText.empty() ? std::to_string(e->Result) : e->ResultText;
        l.Duration = std::to_string(e->DurationMs) + " ms";
        lines.push_back(std::move(l));
    }
    return lines;
}

THistoryModel::THistoryModel(std::vector<THistoryLine> lines, QObject* parent)
    : QAbstractTableModel(parent), Lines_(std::move(lines)) {
    SetFilter({});
}

void THistoryModel::SetFilter(const QString& text) {
    beginResetModel();
    Shown_.clear();
    Shown_.reserve(Lines_.size());
    const QString needle = text.trimmed();
    for (int i = 0; i < static_cast<int>(Lines_.size()); ++i) {
        const THistoryLine& l = Lines_[static_cast<std::size_t>(i)];
        if (needle.isEmpty() || qt(l.Port).contains(needle, Qt::CaseInsensitive) ||
            qt(l.File).contains(needle, Qt::CaseInsensitive)) {
            Shown_.push_back(i);
        }
    }
    endResetModel();
}

const THistoryLine& THistoryModel::Line(int row) const {
    return Lines_[static_cast<std::size_t>(Shown_[static_cast<std::size_t>(row)])];
}

int THistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Shown_.size());
}

int THistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cCount;
}

QVariant THistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const THistoryLine& l = Line(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const std::string* texts[cCount] = {&l.When,    &l.Job,  &l.Mode,   &l.Port,
                                            &l.Adapter, &l.File, &l.Result, &l.Duration};
        return qt(*texts[index.column()]);
    }
    if (role == Qt::ForegroundRole && !l.Ok && index.column() == cResult) {
        return QBrush(QColor(170, 0, 0));
    }
    return {};
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < cCount) {
        return qt(LanguageStr(kColumnKeys[section]));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

THistoryForm::THistoryForm(std::vector<THistoryLine> lines, QWidget* parent) : TLangDialog(parent) {
    setObjectName("HistoryForm");
    setWindowTitle("HistoryForm");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel("hiFilter", this);
    label->setObjectName("hiFilter");
    top->addWidget(label);
    Filter_ = new QLineEdit(this);
    Filter_->setObjectName("hiFilterEdit");
    Filter_->setClearButtonEnabled(true);
    label->setBuddy(Filter_);
    top->addWidget(Filter_, 1);
    layout->addLayout(top);

    Model_ = new THistoryModel(std::move(lines), this);
    Table_ = new QTableView(this);
    Table_->setObjectName("hiTable");
    Table_->setModel(Model_);
    Table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table_->setWordWrap(false);
    Table_->verticalHeader()->setVisible(false);
    // Fixed row heights and no measuring of contents: a long record opens without reading
    // every line's text for its size.
    Table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Table_->horizontalHeader()->setStretchLastSection(false);
    const int widths[THistoryModel::cCount] = {150, 60, 90, 170, 150, 170, 170, 70};
    for (int c = 0; c < THistoryModel::cCount; ++c) {
        Table_->setColumnWidth(c, widths[c]);
    }
    layout->addWidget(Table_, 1);

    auto* bottom = new QHBoxLayout;
    Count_ = new QLabel(this);
    Count_->setObjectName("hiCount");
    bottom->addWidget(Count_, 1);
    auto* close = new QPushButton("hiClose", this);
    close->setObjectName("hiClose");
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(Filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        Model_->SetFilter(text);
        UpdateCount();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    PlugTexts();
    Filter_->setPlaceholderText(qt(LanguageStr("hiFilterHint")));
    UpdateCount();
    resize(1040, 560);
}

THistoryForm::THistoryForm(QWidget* parent) : THistoryForm(LoadHistoryLines(), parent) {}

THistoryForm::~THistoryForm() = default;

void THistoryForm::UpdateCount() {
    if (Model_->Total() == 0) {
        Count_->setText(qt(LanguageStr("hiEmpty")));
        return;
    }
    Count_->setText(qt(
        FormatMessageText(LanguageStr("hiCount"), {static_cast<std::int64_t>(Model_->rowCount()),
                                                   static_cast<std::int64_t>(Model_->Total())})));
}

void THistoryForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Filter_->setPlaceholderText(qt(LanguageStr("hiFilterHint")));
        Model_->headerDataChanged(Qt::Horizontal, 0, THistoryModel::cCount - 1);
        UpdateCount();
    }
    TLangDialog::changeEvent(event);
}

} // namespace kvr4
