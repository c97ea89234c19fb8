#pragma once
// TTSparamForm: the editor of a DiruRurozev set. Pages: bus (tsNetz, tag 1), modem
// (tsModem, tag 2), the adapter's 3964R port (tsSerial) and the login table (tsSchutz).
// Passwords are never shown: a set password shows as "********", and a newly typed one is
// taken only after the prompt has had it typed a second time, and stored scrambled.

#include "editors/ParamEditor.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace Ui {
class TSparamForm;
}

namespace kvr4 {

class TEditN;

// The modem dial command: "ATX", '4' (wait for a free line) or '3', 'D', 'T' (tone) or 'P'
// (pulse), then the number. The field holds 13 characters, so the number holds at most 7.
inline constexpr std::size_t kDialPrefixChars = 6;
inline constexpr std::size_t kDialNumberChars = sizeof(TsParamSet::DialOut) - 1 - kDialPrefixChars;

struct DialParts {
    bool tone = true;
    bool waitFree = false;
    std::string number; // single-byte characters
};
// Composes the command; a number longer than 7 characters is cut at 7.
std::string ComposeDialOut(const DialParts& parts);
// Splits a stored command (NUL-terminated within `width` bytes, or filling them).
DialParts SplitDialOut(const char* field, std::size_t width);
// Whether a stored command has the form "ATX" '3'|'4' 'D' 'T'|'P' that the editor splits
// into its parts; a command of another form (an imported "0815", a modem's own dial string)
// is shown and kept as it is until the user changes it.
bool IsSplittableDialOut(std::string_view command);

// What the password field shows for a stored password.
inline constexpr const char* kPasswordMask = "********";

class TTSparamForm : public TParamEditor {
    Q_OBJECT

public:
    TTSparamForm(ParamSetRecord& record, IEditorHost& host, QWidget* parent = nullptr);
    ~TTSparamForm() override;

    AdapterMode Mode() const override { return AdapterMode::Ts; }
    void LoadFields() override;
    void StoreFields() override;
    QPoint InitialPosition() const override { return CentredPosition(); }
    QTabWidget* PageControl() const override;
    void LanguageChanged() override;

protected:
    void FormShow() override;
    // Bus address within the highest station address, the modem texts storable (the hang-up
    // string in the characters the adapter keeps), the dial repetitions within their ranges,
    // the login table's texts storable.
    bool CheckFields() override;

private:
    void ShowDialOut();
    void DialEdited();
    void FillLists();
    void AdrMaxChange();
    void Password_SecondAsk(TEditN* field);

    std::unique_ptr<Ui::TSparamForm> ui_;
    // The stored dial command is not of the splittable form: sDial shows all of it, and the
    // record keeps it unchanged until the user edits the dial controls.
    bool dialAsStored_ = false;
};

} // namespace kvr4
