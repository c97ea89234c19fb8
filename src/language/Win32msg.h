#pragma once
// Messages to the user: notes, warnings and questions, shown by key.
//
// Every message goes through one presenter. The desktop program installs the message
// window, the command line one that prints to stderr, tests a recorder with scripted
// answers. Without an installed presenter, messages are written to stderr and questions
// are answered with dlgAbort.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kvr4 {

enum TMSGforms : std::uint8_t { dlgStop = 0, dlgInfo = 1, dlgWarning = 2, dlgQuestion = 3 };

enum TMSGicons : std::uint8_t {
    msgDefault = 0,
    msgStop,
    msgInfo,
    msgWarning,
    msgQuestion,
    msgError,
    msgHelp,
    msgLamp,
    msgSetup,
    msgNote
};

enum TMSGprior : std::uint8_t { dlgDefault = 0, dlgYesNo, dlgNoYes, dlgYesNoAbort, dlgNoYesAbort };

enum TMSGanswer : std::uint8_t { dlgAbort = 0, dlgNo = 1, dlgYes = 2 };

// One argument of a formatted message: matched against "%s" (text) or an integer or
// floating-point conversion ("%d", "%u", "%x", "%f", ...).
using MsgArg = std::variant<std::string, std::int64_t, double>;
using MsgArgs = std::vector<MsgArg>;

// What a presenter is asked to show: the text is looked up and formatted already,
// its escapes ("\n", "\p", "\t") are not yet expanded.
struct MessageRequest {
    TMSGforms kind = dlgInfo;
    TMSGicons icon = msgDefault;
    TMSGprior order = dlgDefault;
    std::string key;  // the key the caller passed
    std::string text; // looked up and formatted
};

class IMessagePresenter {
public:
    virtual ~IMessagePresenter() = default;
    // Shows the message and returns the answer (dlgAbort for anything but a question).
    virtual TMSGanswer present(const MessageRequest& request) = 0;
};

// Installs the presenter for all later messages (nullptr: back to stderr). Returns the
// previous one, so that a test can restore it.
IMessagePresenter* SetMessagePresenter(IMessagePresenter* presenter);

// The text shown when a format string does not fit its arguments.
inline constexpr std::string_view kFormatErrorText =
    "**  internal error - cannot convert formatstring  **";

// Formats a looked-up text with printf-like placeholders. Each placeholder must match
// the kind of its argument; a mismatch or a missing argument gives kFormatErrorText.
// "%%" gives one "%". The result is cut at 4094 bytes.
std::string FormatMessageText(std::string_view format, const MsgArgs& args);

void Info(std::string_view key);
void Info(std::string_view key, const MsgArgs& args);
void Warning(std::string_view key);
void Warning(std::string_view key, const MsgArgs& args);
TMSGanswer Question(std::string_view key, TMSGprior order);
TMSGanswer Question(std::string_view key, const MsgArgs& args, TMSGprior order);

// Shows a packed language loader error code: error number (code & 0xF0FF), include
// level (bits 8..11), line (bits 16..31), as the warning "w32_80nn" with "level/line".
void Show_Win32lib_Error(std::uint32_t code);

} // namespace kvr4
