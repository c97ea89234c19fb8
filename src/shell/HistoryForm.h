#pragma once
// The commissioning record's window: every read, write, verify and compare of both programs,
// newest first, filtered by port or file. A record of a hundred thousand lines opens at once:
// the table asks only for the lines it shows.

#include "language/Langform.h"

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

// The lines of the commissioning record, newest first.
std::vector<THistoryLine> LoadHistoryLines();

class THistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { cWhen, cJob, cMode, cPort, cAdapter, cFile, cResult, cDuration, cCount };

    explicit THistoryModel(std::vector<THistoryLine> lines, QObject* parent = nullptr);

    // Keeps the lines whose port or file holds `text` (case ignored); all for an empty text.
    void SetFilter(const QString& text);
    int Total() const { return static_cast<int>(Lines_.size()); }
    const THistoryLine& Line(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<THistoryLine> Lines_;
    std::vector<int> Shown_; // indices into Lines_
};

class THistoryForm : public TLangDialog {
    Q_OBJECT
public:
    explicit THistoryForm(std::vector<THistoryLine> lines, QWidget* parent = nullptr);
    // The lines of the commissioning record.
    explicit THistoryForm(QWidget* parent = nullptr);
    ~THistoryForm() override;

    THistoryModel* Model() const { return Model_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateCount();

    THistoryModel* Model_ = nullptr;
    QTableView* Table_ = nullptr;
    QLineEdit* Filter_ = nullptr;
    QLabel* Count_ = nullptr;
};

} // namespace kvr4
