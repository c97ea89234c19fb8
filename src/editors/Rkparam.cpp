/*
 * The editor of an RK512 set, bound to the `Rk` part of the shared record by byte offsets. The
 * constructor pairs each numeric edit with its up-down control and error handler, and gives the
 * two address fields an exit check that they differ. `FormShow` fills the highest-station-address
 * list before `LoadFields`, because loading selects an entry of that list and takes the address
 * maximum from it. `StoreFields` copies every control back into the record. `AdrMaxChange`,
 * `AdressExit` and `CheckFields` call it first, so that they see the values as they are typed.
 */
#include "editors/Rkparam.h"

#include "editors/EditorSupport.h"
#include "editors/Editval.h"
#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "ui_Rkparam.h"

#include <QSignalBlocker>

#include <cstddef>

namespace kvr4 {

namespace {
// Every offset in this file is `kRk` plus an `offsetof` within `RkParamSet`. That way `BindField`,
// `ReadU16` and `WriteU16` address bytes of the whole `ParamSetRecord`.
constexpr std::size_t kRk = offsetof(ParamSetRecord, Rk);
} // namespace

TRKparamForm::TRKparamForm(ParamSetRecord& record, IEditorHost& host, QWidget* parent)
    : TParamEditor(record, host, parent), ui_(std::make_unique<Ui::RKparamForm>()) {
    ui_->setupUi(this);
    const std::pair<TEditN*, TEditUD*> numbers[] = {
        {ui_->AdrMPI, ui_->AdrMPI_UD},         {ui_->AdrCPU, ui_->AdrCPU_UD},
        {ui_->TimeChar, ui_->TimeChar_UD},     {ui_->TimeEnd, ui_->TimeEnd_UD},
        {ui_->TimeReady, ui_->TimeReady_UD},   {ui_->TimeQuitt, ui_->TimeQuitt_UD},
        {ui_->TimeAnswer, ui_->TimeAnswer_UD}, {ui_->TimeConect, ui_->TimeConect_UD}};
    for (auto [edit, updown] : numbers) {
        ConfigureNumber(edit, updown);
        connect(edit, &TEditN::OnError, this, &TRKparamForm::EditError);
    }
    for (TEditN* address : {ui_->AdrMPI, ui_->AdrCPU}) {
        connect(address, &TEditN::OnExit, this, &TRKparamForm::AdressExit);
    }
    // The list gets its items before the change signal is connected, so this first fill cannot run
    // `AdrMaxChange` on fields that are not bound yet.
    FillAdrMax();
    connect(ui_->AdrMax, &QComboBox::currentIndexChanged, this, &TRKparamForm::AdrMaxChange);
    connect(ui_->rkSave, &QPushButton::clicked, this, [this] { Host.aSaveExecute(); });
    connect(ui_->rkSend, &QPushButton::clicked, this, [this] { Host.aWriteExecute(); });
}

TRKparamForm::~TRKparamForm() = default;

QTabWidget* TRKparamForm::PageControl() const {
    return ui_->Page;
}

void TRKparamForm::FillAdrMax() {
    // `FormShow` refills the list while `AdrMaxChange` is connected. Without the blocker, `clear`
    // and `addItem` would emit `currentIndexChanged` and store unloaded controls into the record.
    const QSignalBlocker block(ui_->AdrMax);
    ui_->AdrMax->clear();
    for (const int v : kAdrMaxValues) {
        ui_->AdrMax->addItem(QString::number(v), v);
    }
}

void TRKparamForm::LanguageChanged() {
    ui_->rkSave->setText(QString::fromStdString(LanguageStr("rkSave")));
    ui_->rkSend->setText(QString::fromStdString(LanguageStr("rkSend")));
}

void TRKparamForm::FormShow() {
    ui_->Page->setCurrentWidget(ui_->TabAdr);
    FillAdrMax();
    LoadFields();
    ui_->rkSave->setText(QString::fromStdString(LanguageStr("rkSave")));
    ui_->rkSend->setText(QString::fromStdString(LanguageStr("rkSend")));
    EditorValid = true;
}

int TRKparamForm::SelectedAdrMax() const {
    return ui_->AdrMax->currentData().toInt();
}

void TRKparamForm::LoadFields() {
    {
        const QSignalBlocker block(ui_->AdrMax);
        // This is blocked for the same reason. A change signal here would call `StoreFields`
        // before the address and time fields hold the record's values, and would overwrite those
        // values.
        SelectLastNotAbove(ui_->AdrMax, ReadU16(Record, kRk + offsetof(RkParamSet, AdrMax)), 0);
    }
    // The maximum is read from the entry actually selected, not from the record, so both address
    // fields are limited by the value the list shows.
    const int adrMax = SelectedAdrMax();
    BindField(ui_->AdrMPI, Record, kRk + offsetof(RkParamSet, AdrMPI), 2);
    ui_->AdrMPI->setEditMaxValue(QString::number(adrMax));
    BindField(ui_->AdrCPU, Record, kRk + offsetof(RkParamSet, AdrCPU), 2);
    ui_->AdrCPU->setEditMaxValue(QString::number(adrMax));
    BindField(ui_->TimeChar, Record, kRk + offsetof(RkParamSet, TimeChar), 2);
    BindField(ui_->TimeEnd, Record, kRk + offsetof(RkParamSet, TimeEnd), 2);
    BindField(ui_->TimeReady, Record, kRk + offsetof(RkParamSet, TimeReady), 2);
    BindField(ui_->TimeQuitt, Record, kRk + offsetof(RkParamSet, TimeQuitt), 2);
    BindField(ui_->TimeAnswer, Record, kRk + offsetof(RkParamSet, TimeAnswer), 2);
    BindField(ui_->TimeConect, Record, kRk + offsetof(RkParamSet, TimeConect), 2);
}

void TRKparamForm::StoreFields() {
    for (TEditN* field : {ui_->AdrMPI, ui_->AdrCPU, ui_->TimeChar, ui_->TimeEnd, ui_->TimeReady,
                          ui_->TimeQuitt, ui_->TimeAnswer, ui_->TimeConect}) {
        field->GetDataToPtr();
    }
    // The stored value is the selected entry's data, one of `kAdrMaxValues`, for example 31, not
    // its index.
    WriteU16(Record, kRk + offsetof(RkParamSet, AdrMax),
             static_cast<std::uint16_t>(SelectedAdrMax()));
}

// `StoreFields` runs first so that typed addresses are in the record before they are compared with
// the new maximum. For example, with `AdrMPI` at 50 and 31 chosen, the record gets 31 and the
// field is rebound to show it. Such a value never had the focus, so only `CheckFields` checks it.
void TRKparamForm::AdrMaxChange() {
    StoreFields();
    const int adrMax = SelectedAdrMax();
    const std::pair<TEditN*, std::size_t> addresses[] = {
        {ui_->AdrMPI, kRk + offsetof(RkParamSet, AdrMPI)},
        {ui_->AdrCPU, kRk + offsetof(RkParamSet, AdrCPU)}};
    for (auto [field, offset] : addresses) {
        field->setEditMaxValue(QString::number(adrMax));
        if (ReadU16(Record, offset) > adrMax) {
            WriteU16(Record, offset, static_cast<std::uint16_t>(adrMax));
            BindField(field, Record, offset, 2);
        }
    }
}

// The comparison reads the record after `StoreFields`, so it sees what the fields have just
// stored. On a match the field that was left gets the focus, and the cleared `EditorValid` stops a
// pending save or write.
void TRKparamForm::AdressExit(TEditN* field) {
    StoreFields();
    const std::uint16_t mpi = ReadU16(Record, kRk + offsetof(RkParamSet, AdrMPI));
    const std::uint16_t cpu = ReadU16(Record, kRk + offsetof(RkParamSet, AdrCPU));
    if (mpi == cpu) {
        Warning("EqualAdres", {std::int64_t{mpi}, std::int64_t{cpu}});
        FocusErrorField(field);
        EditorValid = false;
    }
}

// The order follows the pages: addresses and their mutual rule first, then the times. The first
// fault shown is therefore on the page that comes first.
bool TRKparamForm::CheckFields() {
    for (TEditN* field : {ui_->AdrMPI, ui_->AdrCPU}) {
        if (!CheckField(field)) {
            return false;
        }
    }
    // The values are read from the fields rather than the record, so this check needs no
    // `StoreFields`. The equality test runs only when both fields give a value.
    const auto mpi = ui_->AdrMPI->IntegerValue();
    const auto cpu = ui_->AdrCPU->IntegerValue();
    if (mpi && cpu && *mpi == *cpu) {
        // The refusal always points at `AdrMPI`, whichever of the two addresses was changed.
        RefuseField(ui_->AdrMPI, "EqualAdres", {*mpi, *cpu});
        return false;
    }
    for (TEditN* field : {ui_->TimeChar, ui_->TimeEnd, ui_->TimeReady, ui_->TimeQuitt,
                          ui_->TimeAnswer, ui_->TimeConect}) {
        if (!CheckField(field)) {
            return false;
        }
    }
    return true;
}

} // namespace kvr4
