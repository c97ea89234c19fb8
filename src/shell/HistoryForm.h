#pragma once
// The commissioning record's window: every read, write, verify and compare of both programs,
// newest first, filtered by port or file. A record of a hundred thousand lines opens at once:
// the table asks only for the lines it shows.

#include "language/gui/Langform.h"

#include <QAbstractTableModel>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QTableView;

namespace kvr4 {

// One entry of the record with its texts ready to show.
struct THistoryLine {
    std::string When;
    std::string Job;
    std::string Mode;
    std::string Port; // port name and device
    std::string Adapter;
    std::string File;
    std::string Result;
    std::string Duration;
    bool Ok = false;
};

// The record read from its newest line backwards, a chunk at a time: the window shows the
// newest lines at once and takes the older ones while it is already on the screen.
class THistoryReader {
public:
    // Both generations of the record at `path` (HistoryPath() when empty).
    explicit THistoryReader(const std::string& path = {});
    // Up to `count` further lines, newest first; lines that are no entry are passed over.
    std::vector<THistoryLine> Next(std::size_t count);
    bool Done() const { return Left_ == 0; }

private:
    std::string Bytes_; // the older generation, then the current
    std::vector<std::pair<std::size_t, std::size_t>> Lines_; // start and length of each line
    std::size_t Left_ = 0;                                   // lines not yet taken, from the front
};

class THistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { cWhen, cJob, cMode, cPort, cAdapter, cFile, cResult, cDuration, cCount };

    explicit THistoryModel(std::vector<THistoryLine> lines, QObject* parent = nullptr);

    // Keeps the lines whose port or file holds `text` (case ignored); all for an empty text.
    void SetFilter(const QString& text);
    // Adds older lines below the ones there are.
    void Append(std::vector<THistoryLine> older);
    int Total() const { return static_cast<int>(Lines_.size()); }
    const THistoryLine& Line(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool Matches(const THistoryLine& line) const;

    std::vector<THistoryLine> Lines_;
    std::vector<int> Shown_; // indices into Lines_
    QString Filter_;
};

class THistoryForm : public TLangDialog {
    Q_OBJECT
public:
    explicit THistoryForm(std::vector<THistoryLine> lines, QWidget* parent = nullptr);
    // The lines of the commissioning record: the newest at once, the older ones a chunk at a
    // time from the event loop.
    explicit THistoryForm(QWidget* parent = nullptr);
    ~THistoryForm() override;

    THistoryModel* Model() const { return Model_; }
    // True once every line of the record is in the table.
    bool Loaded() const { return Reader_ == nullptr; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateCount();
    void LoadMore();

    THistoryModel* Model_ = nullptr;
    QTableView* Table_ = nullptr;
    QLineEdit* Filter_ = nullptr;
    QLabel* Count_ = nullptr;
    std::unique_ptr<THistoryReader> Reader_;
};

} // namespace kvr4
