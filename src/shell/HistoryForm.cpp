/*
 * Shows the commissioning record in a table, newest entry first. THistoryReader loads both
 * generations of the record into one byte buffer, indexes its lines once, and hands them out
 * backwards in chunks, each parsed and turned into display texts by lineOf. THistoryModel keeps
 * every line taken so far in Lines_ and, in Shown_, the indices of those that pass the port or
 * file filter; a view row is a position in Shown_. The reading constructor of THistoryForm appends
 * a first chunk at once, then LoadMore re-posts itself through a zero-time timer until the reader
 * is done, updating the count label after each step.
 */
#include "shell/HistoryForm.h"

#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "platform/FileSystem.h"
#include "platform/History.h"

#include <QBrush>

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace kvr4 {

namespace {

QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// Header text keys in the order of THistoryModel::Column; headerData indexes this array by
// section.
constexpr const char* kColumnKeys[THistoryModel::cCount] = {
    "hiWhen", "hiJob", "hiMode", "hiPort", "hiAdapter", "hiFile", "hiResult", "hiDuration"};

} // namespace

namespace {

THistoryLine lineOf(const THistoryEntry& e) {
    THistoryLine l;
    // "2026-12-13T04:11:42Z" shown as "2026-12-13 04:11:42".
    l.When = e.Time;
    // Only a 20-character stamp with 'T' at index 10 is reshaped: characters 0 to 9, a space, then
    // characters 11 to 18, dropping the last one at index 19; any other form is shown unchanged.
    if (l.When.size() == 20 && l.When[10] == 'T') {
        l.When = l.When.substr(0, 10) + " " + l.When.substr(11, 8);
    }
    // Known job names get the current language's text; an unknown job shows its raw value.
    l.Job = e.Job == "read"      ? LanguageStr("hiJobRead")
            : e.Job == "write"   ? LanguageStr("hiJobWrite")
            : e.Job == "verify"  ? LanguageStr("hiJobVerify")
            : e.Job == "compare" ? LanguageStr("hiJobCompare")
                                 : e.Job;
    l.Mode = e.Mode == "ts" ? "DiruRurozev" : e.Mode == "rk512" ? "RK512" : e.Mode;
    // The by-id device name is preferred over the plain one when both are recorded.
    const std::string& device = e.DeviceById.empty() ? e.Device : e.DeviceById;
    // Port and device combine as "port (device)"; when either is empty only the other shows, and
    // both empty give an empty text.
    l.Port = e.Port.empty() ? device : device.empty() ? e.Port : e.Port + " (" + device + ")";
    l.Adapter = e.Identity.Text();
    l.File = e.File;
    // Only result code 0 counts as success; data() colours the result cell of every other code.
    l.Ok = e.Result == 0;
    l.Result = e.ResultText.empty() ? std::to_string(e.Result) : e.ResultText;
    l.Duration = std::to_string(e.DurationMs) + " ms";
    return l;
}

// The first chunk fills the window's first screen many times over; the later ones take a
// few tens of milliseconds each, so the window answers the user between them.
constexpr std::size_t kFirstChunk = 1000;
constexpr std::size_t kChunk = 5000;

} // namespace

// The rotated generation is read first, so Bytes_ runs from oldest to newest and reading from its
// end yields the newest first. A file that cannot be read adds nothing.
THistoryReader::THistoryReader(const std::string& pathIn) {
    const std::string path = pathIn.empty() ? HistoryPath() : pathIn;
    // A record is rotated at kHistoryMaxBytes; a file far larger is none of ours.
    constexpr std::size_t kMaxRead = 64u << 20;
    for (const std::string& file : {HistoryRotatedPath(path), path}) {
        if (std::optional<std::string> bytes = ReadFileBytes(file, kMaxRead)) {
            // A torn last line of the older file must not swallow the first of the newer.
            if (!Bytes_.empty() && Bytes_.back() != '\n') {
                Bytes_ += '\n';
            }
            Bytes_ += *bytes;
        }
    }
    // Each line is indexed by start and length without copying; empty lines, such as the one after
    // a final newline, get no entry.
    std::size_t start = 0;
    while (start < Bytes_.size()) {
        std::size_t end = Bytes_.find('\n', start);
        if (end == std::string::npos) {
            end = Bytes_.size();
        }
        if (end > start) {
            Lines_.emplace_back(start, end - start);
        }
        start = end + 1;
    }
    // Left_ counts down from the end of Lines_, so the first call to Next starts at the newest
    // line.
    Left_ = Lines_.size();
}

std::vector<THistoryLine> THistoryReader::Next(std::size_t count) {
    std::vector<THistoryLine> out;
    out.reserve(std::min(count, Left_));
    THistoryEntry entry;
    while (Left_ > 0 && out.size() < count) {
        // Pre-decrement: with Left_ at 3, the lines at indices 2, 1 and 0 are taken in that order.
        const auto [start, length] = Lines_[--Left_];
        // Reset so that fields of the previous entry cannot carry over into one whose line lacks
        // them.
        entry = THistoryEntry{};
        // A line that fails to parse is skipped but still uses up its place, so a chunk can hold
        // fewer than count lines while Done() is still false.
        if (ParseHistoryLine(Bytes_.substr(start, length), entry)) {
            out.push_back(lineOf(entry));
        }
    }
    if (Left_ == 0) {
        // Swapping with an empty string releases the buffer's capacity as well as its contents.
        std::string().swap(Bytes_);
        Lines_ = {};
    }
    return out;
}

THistoryModel::THistoryModel(std::vector<THistoryLine> lines, QObject* parent)
    : QAbstractTableModel(parent), Lines_(std::move(lines)) {
    // Builds Shown_ with an empty filter, so every initial line is visible.
    SetFilter({});
}

bool THistoryModel::Matches(const THistoryLine& l) const {
    return Filter_.isEmpty() || qt(l.Port).contains(Filter_, Qt::CaseInsensitive) ||
           qt(l.File).contains(Filter_, Qt::CaseInsensitive);
}

void THistoryModel::SetFilter(const QString& text) {
    beginResetModel();
    // Trimmed, so a filter of nothing but spaces shows every line.
    Filter_ = text.trimmed();
    Shown_.clear();
    Shown_.reserve(Lines_.size());
    for (int i = 0; i < static_cast<int>(Lines_.size()); ++i) {
        if (Matches(Lines_[static_cast<std::size_t>(i)])) {
            Shown_.push_back(i);
        }
    }
    endResetModel();
}

// New lines go to the end of Lines_ and, when they match, their indices go to the end of Shown_,
// announced as inserted rows rather than a reset. Example: with 10 rows shown, a chunk of 5000 of
// which 3 match inserts rows 10 to 12.
void THistoryModel::Append(std::vector<THistoryLine> older) {
    std::vector<int> shown;
    for (THistoryLine& l : older) {
        if (Matches(l)) {
            // Taken before the push, so the index equals the line's position in Lines_.
            shown.push_back(static_cast<int>(Lines_.size()));
        }
        Lines_.push_back(std::move(l));
    }
    // No matching line means no row range, and so no insert signal.
    if (!shown.empty()) {
        const int first = static_cast<int>(Shown_.size());
        beginInsertRows({}, first, first + static_cast<int>(shown.size()) - 1);
        Shown_.insert(Shown_.end(), shown.begin(), shown.end());
        endInsertRows();
    }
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
        // Order must match the Column enum. The tool tip gives the same full text, so a cell
        // elided in the middle can still be read whole.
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
    // With fixed rows nothing measures the contents, so the height comes from the font plus 6
    // pixels.
    Table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Table_->horizontalHeader()->setStretchLastSection(true);
    // Paths and identities keep both ends: the folder's start and the file's name.
    Table_->setTextElideMode(Qt::ElideMiddle);
    // Starting widths in Column order; the last column also stretches to fill the table.
    const int widths[THistoryModel::cCount] = {140, 150, 90, 150, 170, 160, 120, 60};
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

    // Every edit refilters all lines taken so far and resets the view, and then the count label
    // follows.
    connect(Filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        Model_->SetFilter(text);
        UpdateCount();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    PlugTexts();
    // The placeholder comes from the language here and again in changeEvent on every language
    // change.
    Filter_->setPlaceholderText(qt(LanguageStr("hiFilterHint")));
    UpdateCount();
    resize(1100, 560);
}

// Delegates with no lines, then reads the record. The first chunk and, inside LoadMore, one
// further chunk are taken before the constructor returns. Example: 12000 lines are taken as 1000
// and 5000 here, then 5000 and 1000 from the timer, and a last call that finds the reader done.
THistoryForm::THistoryForm(QWidget* parent) : THistoryForm(std::vector<THistoryLine>{}, parent) {
    Reader_ = std::make_unique<THistoryReader>();
    Model_->Append(Reader_->Next(kFirstChunk));
    LoadMore();
}

// A null reader means loading has ended, so calls after the end do nothing.
void THistoryForm::LoadMore() {
    if (Reader_ == nullptr) {
        return;
    }
    if (Reader_->Done()) {
        // Dropping the reader makes Loaded() true and ends the chain of timer calls.
        Reader_.reset();
    } else {
        Model_->Append(Reader_->Next(kChunk));
        // A zero-time timer lets the event loop handle input and painting between chunks; with
        // this form as context, it does not fire once the form is gone.
        QTimer::singleShot(0, this, &THistoryForm::LoadMore);
    }
    UpdateCount();
}

THistoryForm::~THistoryForm() = default;

void THistoryForm::UpdateCount() {
    // Total counts every line taken, not only those shown, so a filter that hides every line still
    // shows the count rather than the empty note.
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
        // headerData reads the language on every call, so it is enough to announce that the
        // headers changed.
        Model_->headerDataChanged(Qt::Horizontal, 0, THistoryModel::cCount - 1);
        UpdateCount();
    }
    TLangDialog::changeEvent(event);
}

} // namespace kvr4
