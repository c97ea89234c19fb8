#pragma once
// The comparison of the open parameter set with what an adapter holds: a line per field of
// the editor (its label, the open set's value, the adapter's value), the lines that differ
// marked, a filter that shows only those, and the adapter's identity.

#include "language/gui/Langform.h"
#include "params/Data.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QTableWidget;

namespace kvr4 {

struct TCompareInput {
    ParamSetRecord OpenSet{};
    ParamSetRecord Adapter{};
    AdapterMode Mode = AdapterMode::Rk512;
    // Record fields that differ as the adapter stores them; empty when all are equal.
    std::vector<std::string> Differing;
    std::string Identity; // the adapter's identity as one text; empty when not identified
};

class TCompareForm : public TLangDialog {
    Q_OBJECT
public:
    explicit TCompareForm(TCompareInput input, QWidget* parent = nullptr);
    ~TCompareForm() override;

    // Rows of the table that differ.
    int DifferingRows() const { return Differing_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void Fill();
    void ApplyFilter();

    TCompareInput Input_;
    QTableWidget* Table_ = nullptr;
    QCheckBox* OnlyDiff_ = nullptr;
    QLabel* Summary_ = nullptr;
    QLabel* Identity_ = nullptr;
    int Differing_ = 0;
};

} // namespace kvr4
