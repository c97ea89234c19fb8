#pragma once
// TRKparamForm: the editor of an RK512 set. Two pages: the three bus addresses (TabAdr,
// tag 1) and the six protocol times (TabTime, tag 2).

#include "editors/ParamEditor.h"

#include <memory>

namespace Ui {
class RKparamForm;
}

namespace kvr4 {

class TEditN;

class TRKparamForm : public TParamEditor {
    Q_OBJECT

public:
    TRKparamForm(ParamSetRecord& record, IEditorHost& host, QWidget* parent = nullptr);
    ~TRKparamForm() override;

    AdapterMode Mode() const override { return AdapterMode::Rk512; }
    void LoadFields() override;
    void StoreFields() override;
    QPoint InitialPosition() const override { return CentredPosition(); }
    QTabWidget* PageControl() const override;
    void LanguageChanged() override;

    // The highest station address list: 15, 31, 63, 126, each with its number as value.
    static constexpr int kAdrMaxValues[] = {15, 31, 63, 126};

protected:
    void FormShow() override;
    // Addresses within the highest station address and different from each other, the
    // times within their ranges.
    bool CheckFields() override;

private:
    void FillAdrMax();
    int SelectedAdrMax() const;
    void AdrMaxChange();
    void AdressExit(TEditN* field);

    std::unique_ptr<Ui::RKparamForm> ui_;
};

} // namespace kvr4
