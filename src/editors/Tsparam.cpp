/*
 * The editor of a TS set. It also holds the helpers that build and take apart the modem dial
 * command `ATX<3|4>D<T|P><number>`. Numeric fields get up-down controls, text fields are limited
 * to their record widths, and password fields store a scrambled password only on exit, after a
 * second prompt. They show only a mask, never the password. `LoadFields` aligns the record's
 * highest station address and address with the list before binding. `StoreFields` writes controls
 * back, except passwords. `dialAsStored_` records that the dial field shows a stored command that
 * does not fit the pattern. That command is kept untouched until the user edits the number or its
 * buttons.
 */
#include "editors/Tsparam.h"

#include "editors/Askpass.h"
#include "editors/EditorSupport.h"
#include "editors/Editval.h"
#include "editors/StoredPassword.h"
#include "language/TextLookup.h"
#include "params/RecordCheck.h"
#include "ui_Tsparam.h"

#include <QAbstractButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kvr4 {

namespace {

constexpr std::size_t kTs = offsetof(ParamSetRecord, Ts);
// The offset of a `TsParamSet` member within the whole record.
constexpr std::size_t ts(std::size_t member) {
    return kTs + member;
}
// Entry k's member lies k whole `LoginEntry` sizes past the table start. For example, entry 2 is
// at table start plus 2 * `sizeof(LoginEntry)`, plus the member offset.
constexpr std::size_t login(int entry, std::size_t member) {
    return kTs + offsetof(TsParamSet, LoginTable) +
           static_cast<std::size_t>(entry) * sizeof(LoginEntry) + member;
}

constexpr int kAdrMaxValues[] = {15, 31, 63, 126};
constexpr std::uint32_t kBaudrates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The blocker keeps refilling from emitting `currentIndexChanged`, which would run handlers such
// as `AdrMaxChange` mid-fill.
void fill(QComboBox* list, std::initializer_list<std::pair<QString, std::uint32_t>> items) {
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& [text, value] : items) {
        list->addItem(text, value);
    }
}

QString uiText(const char* key) {
    return QString::fromStdString(LanguageStr(key));
}

// Clears a string's characters where they lie before letting it go. A copy taken from a
// line edit shares the edit's buffer until the edit gets a new text; wiped after that, it
// clears what the edit held.
void wipe(QString& s) {
    if (!s.isEmpty()) {
        WipeBytes(s.data(), static_cast<std::size_t>(s.size()) * sizeof(QChar));
    }
    s.clear();
}

} // namespace

// The template is patched in place at index 3 (wait for a free line: '4', else '3') and index 5
// (tone 'T', pulse 'P'). For example, waitFree, pulse and "123" give "ATX4DP123". The number is
// cut to `kDialNumberChars`.
std::string ComposeDialOut(const DialParts& parts) {
    std::string command = "ATX3DT";
    command[3] = parts.waitFree ? '4' : '3';
    command[5] = parts.tone ? 'T' : 'P';
    command += parts.number.substr(0, kDialNumberChars);
    return command;
}

// Each part is read only when the command is long enough for it. An empty or short command yields
// pulse, no waiting and an empty number.
DialParts SplitDialOut(const char* field, std::size_t width) {
    const std::string command = FieldString(field, width);
    DialParts parts;
    parts.tone = command.size() > 5 && command[5] == 'T';
    parts.waitFree = command.size() > 3 && command[3] == '4';
    if (command.size() > kDialPrefixChars) {
        parts.number = command.substr(kDialPrefixChars, kDialNumberChars);
    }
    return parts;
}

// Accepts only the prefix shape that `ComposeDialOut` produces. The characters after the prefix
// are not checked.
bool IsSplittableDialOut(std::string_view command) {
    return command.size() >= kDialPrefixChars && command.substr(0, 3) == "ATX" &&
           (command[3] == '3' || command[3] == '4') && command[4] == 'D' &&
           (command[5] == 'T' || command[5] == 'P');
}

TTSparamForm::TTSparamForm(ParamSetRecord& record, IEditorHost& host, QWidget* parent)
    : TParamEditor(record, host, parent), ui_(std::make_unique<Ui::TSparamForm>()) {
    ui_->setupUi(this);
    const std::pair<TEditN*, TEditUD*> numbers[] = {
        {ui_->AdrMPI, ui_->AdrMPI_UD}, {ui_->Repeat, ui_->Repeat_UD}, {ui_->Retry, ui_->Retry_UD}};
    for (auto [edit, updown] : numbers) {
        ConfigureNumber(edit, updown);
        connect(edit, &TEditN::OnError, this, &TTSparamForm::EditError);
    }
    // Text fields: at most the characters their record field holds.
    const std::pair<TEditN*, int> texts[] = {
        {ui_->sInit, 39},  {ui_->sHangup, 11}, {ui_->sDial, static_cast<int>(kDialNumberChars)},
        {ui_->sName1, 8},  {ui_->sName2, 8},   {ui_->sName3, 8},
        {ui_->sPass1, 8},  {ui_->sPass2, 8},   {ui_->sPass3, 8},
        {ui_->sRing1, 31}, {ui_->sRing2, 31},  {ui_->sRing3, 31}};
    for (auto [edit, chars] : texts) {
        ConfigureText(edit, chars);
        // Long fields such as the 39-character init string are drawn no wider than 24 characters.
        // They still accept their full length.
        FitWidth(edit, std::min(chars, 24));
    }
    for (TEditN* pass : {ui_->sPass1, ui_->sPass2, ui_->sPass3}) {
        connect(pass, &TEditN::OnExit, this, &TTSparamForm::Password_SecondAsk);
    }
    FillLists();
    connect(ui_->AdrMax, &QComboBox::currentIndexChanged, this, &TTSparamForm::AdrMaxChange);
    // `textEdited` comes from user typing only, not from `ShowText`. Loading therefore leaves
    // `dialAsStored_` as `ShowDialOut` set it, while any change by the user to the number or the
    // dial buttons makes the command composed again.
    connect(ui_->sDial, &QLineEdit::textEdited, this, &TTSparamForm::DialEdited);
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{ui_->tsMFV, ui_->tsIWV, ui_->tsFree}) {
        connect(b, &QAbstractButton::clicked, this, &TTSparamForm::DialEdited);
    }
    connect(ui_->tsSave, &QPushButton::clicked, this, [this] { Host.aSaveExecute(); });
    connect(ui_->tsSend, &QPushButton::clicked, this, [this] { Host.aWriteExecute(); });
}

TTSparamForm::~TTSparamForm() = default;

QTabWidget* TTSparamForm::PageControl() const {
    return ui_->Page;
}

void TTSparamForm::FillLists() {
    fill(ui_->NetzTyp, {{QStringLiteral("MPI"), 1}});
    fill(ui_->BusSpeed,
         {{QStringLiteral("19,2 kbit/s"), 19200}, {QStringLiteral("187,5 kbit/s"), 187500}});
    {
        const QSignalBlocker block(ui_->AdrMax);
        ui_->AdrMax->clear();
        for (const int v : kAdrMaxValues) {
            ui_->AdrMax->addItem(QString::number(v), v);
        }
    }
    {
        const QSignalBlocker block(ui_->Baudrate);
        ui_->Baudrate->clear();
        for (const std::uint32_t v : kBaudrates) {
            ui_->Baudrate->addItem(QString::number(v), v);
        }
    }
    // The parity entries carry the numbers the record stores, and their texts come from the
    // language.
    fill(ui_->Parity,
         {{uiText("tsParityNone"), 0}, {uiText("tsParityOdd"), 8}, {uiText("tsParityEven"), 24}});
}

void TTSparamForm::LanguageChanged() {
    // Refilling with the new language's texts resets the selection. The entries keep their order,
    // so the old index restores the same choice.
    const int parity = ui_->Parity->currentIndex();
    fill(ui_->Parity,
         {{uiText("tsParityNone"), 0}, {uiText("tsParityOdd"), 8}, {uiText("tsParityEven"), 24}});
    ui_->Parity->setCurrentIndex(parity);
    ui_->tsSave->setText(uiText("tsSave"));
    ui_->tsSend->setText(uiText("tsSend"));
}

void TTSparamForm::FormShow() {
    ui_->Page->setCurrentWidget(ui_->tsNetz);
    // The lists are filled before `LoadFields`, which selects entries by their data.
    FillLists();
    LoadFields();
    ui_->tsSave->setText(uiText("tsSave"));
    ui_->tsSend->setText(uiText("tsSend"));
    EditorValid = true;
}

void TTSparamForm::LoadFields() {
    ui_->tsMaster->setChecked(Record.Ts.SoftMode == 0);
    ui_->NetzTyp->setCurrentIndex(0);
    SelectLastNotAbove(ui_->BusSpeed, ReadU32(Record, ts(offsetof(TsParamSet, BusBaudrate))), 1);

    // A highest station address that is no list value becomes the list value shown.
    std::uint32_t hsa = 0;
    {
        const QSignalBlocker block(ui_->AdrMax);
        // The list value selected is taken as the highest station address. It is written back, and
        // the address is lowered to it when above, so record and controls agree before binding.
        hsa = SelectLastNotAbove(ui_->AdrMax, ReadU16(Record, ts(offsetof(TsParamSet, HSA))), 1);
    }
    WriteU16(Record, ts(offsetof(TsParamSet, HSA)), static_cast<std::uint16_t>(hsa));
    if (ReadU16(Record, ts(offsetof(TsParamSet, Address))) > hsa) {
        WriteU16(Record, ts(offsetof(TsParamSet, Address)), static_cast<std::uint16_t>(hsa));
    }
    BindField(ui_->AdrMPI, Record, ts(offsetof(TsParamSet, Address)), 2);
    // The address field cannot be stepped or typed above the highest station address.
    ui_->AdrMPI->setEditMaxValue(QString::number(hsa));

    BindField(ui_->sInit, Record, ts(offsetof(TsParamSet, Init)), sizeof(TsParamSet::Init));
    BindField(ui_->sHangup, Record, ts(offsetof(TsParamSet, HangUp)), sizeof(TsParamSet::HangUp));

    ShowDialOut();

    BindField(ui_->Repeat, Record, ts(offsetof(TsParamSet, Repeats)), 2);
    BindField(ui_->Retry, Record, ts(offsetof(TsParamSet, RepeatTime)), 2);

    SelectLastNotAbove(ui_->Baudrate, ReadU32(Record, ts(offsetof(TsParamSet, Baudrate))), 5);
    SelectLastNotAbove(ui_->Parity, ReadU16(Record, ts(offsetof(TsParamSet, Parity))), 0);

    TEditN* const names[] = {ui_->sName1, ui_->sName2, ui_->sName3};
    TEditN* const passes[] = {ui_->sPass1, ui_->sPass2, ui_->sPass3};
    TEditN* const rings[] = {ui_->sRing1, ui_->sRing2, ui_->sRing3};
    for (int k = 0; k < 3; ++k) {
        BindField(names[k], Record, login(k, offsetof(LoginEntry, Name)), sizeof(LoginEntry::Name));
        // The first name is shown as bound, and the later names and all ringback numbers without
        // surrounding spaces.
        if (k > 0) {
            names[k]->ShowText(names[k]->text().trimmed());
        }
        BindField(rings[k], Record, login(k, offsetof(LoginEntry, Ringback)),
                  sizeof(LoginEntry::Ringback));
        rings[k]->ShowText(rings[k]->text().trimmed());
        const std::string stored = FieldString(Record.Ts.LoginTable[k].Password);
        // A stored password never reaches the screen. A set one shows as the mask, which
        // `Password_SecondAsk` recognises as "keep".
        passes[k]->ShowText(IsPasswordSet(stored) ? QString::fromLatin1(kPasswordMask) : QString());
    }
}

void TTSparamForm::StoreFields() {
    // `SoftMode` 0 stands for the master button, matching `LoadFields`.
    Record.Ts.SoftMode = ui_->tsMaster->isChecked() ? 0 : 1;
    ui_->AdrMPI->GetDataToPtr();
    WriteU16(Record, ts(offsetof(TsParamSet, NetType)), 0);
    WriteU32(Record, ts(offsetof(TsParamSet, BusBaudrate)), ui_->BusSpeed->currentData().toUInt());
    WriteU16(Record, ts(offsetof(TsParamSet, HSA)),
             static_cast<std::uint16_t>(ui_->AdrMax->currentData().toUInt()));
    ui_->sInit->GetDataToPtr();
    ui_->sHangup->GetDataToPtr();

    if (dialAsStored_) {
        // Not edited since it was shown: the stored command stays as it is.
    } else {
        // The number is Latin-1 text (the edit refuses anything else) of at most 7
        // characters; a longer one (typed while the whole stored command was shown) is
        // refused by CheckFields and leaves the record's command as it was.
        const QString number = ui_->sDial->text();
        // Only a storable number that fits is composed. Otherwise the record keeps its previous
        // command, and `CheckFields` reports the length.
        if (!FirstUnstorable(number) && number.size() <= static_cast<qsizetype>(kDialNumberChars)) {
            DialParts dial;
            dial.tone = ui_->tsMFV->isChecked();
            dial.waitFree = ui_->tsFree->isChecked();
            dial.number = number.toLatin1().toStdString();
            StoreFieldString(Record.Ts.DialOut, ComposeDialOut(dial));
        }
    }

    ui_->Repeat->GetDataToPtr();
    ui_->Retry->GetDataToPtr();
    WriteU32(Record, ts(offsetof(TsParamSet, Baudrate)), ui_->Baudrate->currentData().toUInt());
    WriteU16(Record, ts(offsetof(TsParamSet, Parity)),
             static_cast<std::uint16_t>(ui_->Parity->currentData().toUInt()));
    // Password fields are absent because `Password_SecondAsk` writes them when each is left.
    for (TEditN* field :
         {ui_->sName1, ui_->sRing1, ui_->sName2, ui_->sRing2, ui_->sName3, ui_->sRing3}) {
        field->GetDataToPtr();
    }
}

void TTSparamForm::AdrMaxChange() {
    // `StoreFields` puts the newly selected list value into `HSA`, which is then read back as the
    // new limit.
    StoreFields();
    const std::uint16_t hsa = ReadU16(Record, ts(offsetof(TsParamSet, HSA)));
    ui_->AdrMPI->setEditMaxValue(QString::number(hsa));
    if (ReadU16(Record, ts(offsetof(TsParamSet, Address))) > hsa) {
        WriteU16(Record, ts(offsetof(TsParamSet, Address)), hsa);
        BindField(ui_->AdrMPI, Record, ts(offsetof(TsParamSet, Address)), 2);
    }
}

// Leaving a password field: empty clears the password, the mask keeps it, anything else is
// a new password that counts only once the prompt has had it typed a second time.
void TTSparamForm::Password_SecondAsk(TEditN* field) {
    // Page tags 1 to 3 pick login entries 0 to 2. Any other tag leaves the record alone.
    const int entry = field->property(kTagProperty).toInt() - 1;
    if (entry < 0 || entry > 2) {
        return;
    }
    char* stored = Record.Ts.LoginTable[entry].Password;
    TEditN* const rings[] = {ui_->sRing1, ui_->sRing2, ui_->sRing3};

    QString raw = field->text();
    QString typed = raw.trimmed();
    if (typed.isEmpty()) {
        StoreFieldString(stored, sizeof(LoginEntry::Password), kEmptyPassword);
    } else if (typed != QLatin1String(kPasswordMask)) {
        // The password is stored only after the confirmation prompt succeeds. The Latin-1 copy is
        // wiped right after scrambling, and the focus moves on to the same entry's ringback field.
        if (AskPassword(typed, this) == kPasswordConfirmed) {
            field->ShowText(QString::fromLatin1(kPasswordMask));
            QByteArray bytes = typed.toLatin1();
            StoreFieldString(stored, sizeof(LoginEntry::Password),
                             ScramblePassword(std::string_view(
                                 bytes.constData(), static_cast<std::size_t>(bytes.size()))));
            WipeBytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
            rings[entry]->setFocus(Qt::OtherFocusReason);
        } else {
            // Given up: no password rather than the old one, and the save or write that
            // asked for the check stops, so that the empty field is seen before anything
            // leaves the editor.
            StoreFieldString(stored, sizeof(LoginEntry::Password), kEmptyPassword);
            field->ShowText(QString());
            field->TakeFocus();
            EditorValid = false;
        }
    }
    // Both local copies are wiped, whichever branch ran.
    wipe(typed);
    wipe(raw);
}

void TTSparamForm::ShowDialOut() {
    const std::string command = FieldString(Record.Ts.DialOut);
    // An empty command counts as composable, so a new set shows the default parts and an empty
    // number.
    dialAsStored_ = !command.empty() && !IsSplittableDialOut(command);
    DialParts dial = SplitDialOut(Record.Ts.DialOut, sizeof Record.Ts.DialOut);
    if (dialAsStored_) {
        dial = DialParts{}; // the parts of a new set, until the user chooses others
        // All of it, so that nothing of the command is hidden.
        ui_->sDial->setEditMaxChars(static_cast<int>(sizeof(TsParamSet::DialOut) - 1));
        ui_->sDial->ShowText(
            QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size())));
    } else {
        ui_->sDial->setEditMaxChars(static_cast<int>(kDialNumberChars));
        ui_->sDial->ShowText(
            QString::fromLatin1(dial.number.data(), static_cast<qsizetype>(dial.number.size())));
    }
    ui_->tsMFV->setChecked(dial.tone);
    // Tone and pulse are set as a pair, so exactly one is checked.
    ui_->tsIWV->setChecked(!dial.tone);
    ui_->tsFree->setChecked(dial.waitFree);
}

void TTSparamForm::DialEdited() {
    dialAsStored_ = false;
}

bool TTSparamForm::CheckFields() {
    // The order of checks sets which fault is reported first: address, then modem strings, hang-up
    // characters, dial length, and last the repeat values and login texts.
    if (!CheckField(ui_->AdrMPI)) {
        return false;
    }
    for (TEditN* field : {ui_->sInit, ui_->sHangup, ui_->sDial}) {
        if (!CheckField(field)) {
            return false;
        }
    }
    const QByteArray hangUp = ui_->sHangup->text().toLatin1();
    if (const auto bad = FirstHangUpRefusal(
            std::string_view(hangUp.constData(), static_cast<std::size_t>(hangUp.size())))) {
        RefuseField(ui_->sHangup, "HangUpChar", {DescribeCharacter(bad->character).toStdString()});
        return false;
    }
    // A stored command shown whole may be longer than a number. The limit applies only once the
    // dial parts are composed again.
    if (!dialAsStored_ && ui_->sDial->text().size() > static_cast<qsizetype>(kDialNumberChars)) {
        RefuseField(ui_->sDial, "TextTooLong", {static_cast<std::int64_t>(kDialNumberChars)});
        return false;
    }
    for (TEditN* field : {ui_->Repeat, ui_->Retry, ui_->sRing1, ui_->sName2, ui_->sRing2,
                          ui_->sName3, ui_->sRing3}) {
        if (!CheckField(field)) {
            return false;
        }
    }
    return true;
}

} // namespace kvr4
