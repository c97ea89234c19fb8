/*
 * Shows user messages by key. show looks up the key's text and, when arguments are given, formats
 * it with FormatMessageText. It then hands a MessageRequest to the presenter installed through
 * SetMessagePresenter, or prints the text to stderr and answers dlgAbort when none is installed.
 * FormatMessageText parses each printf-style placeholder itself, drops length modifiers and passes
 * the rebuilt conversion with one argument to formatOne, which chooses the snprintf call by the
 * argument's variant type. Show_Win32lib_Error unpacks a packed loader error code into a message
 * key and its arguments.
 */
#include "language/Win32msg.h"

#include "language/TextLookup.h"
#include "language/Win32lib.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kvr4 {

namespace {

// The one presenter every message goes through; null selects the stderr fallback in show. It
// changes only through SetMessagePresenter.
IMessagePresenter* g_presenter = nullptr;

// Longest message in bytes: FormatMessageText cuts its result here, and formatOne sizes its buffer
// from it.
constexpr std::size_t kMessageBufferSize = 4094;

// Formats one printf conversion (the whole "%...c" text) with one argument; false when
// the argument's kind does not fit the conversion.
bool formatOne(const std::string& conversion, char conv, const MsgArg& arg, std::string& out) {
    // Room for a whole message: one conversion never gives more than the message may hold,
    // so a wide field ("%-600s") is cut only where the message itself is cut.
    char buf[kMessageBufferSize + 2];
    // Stays -1 when the argument's variant kind does not fit the conversion letter, or the letter
    // is not handled, so the check below returns false.
    int n = -1;
    switch (conv) {
    case 's':
        if (const auto* s = std::get_if<std::string>(&arg)) {
            // A width/precision may apply; long texts are copied as they are.
            if (conversion == "%s") {
                out += *s;
                return true;
            }
            n = std::snprintf(buf, sizeof buf, conversion.c_str(), s->c_str());
        }
        break;
    case 'd':
    case 'i':
        if (const auto* v = std::get_if<std::int64_t>(&arg)) {
            // The 64-bit value needs a matching length modifier, e.g. "%5d" becomes "%5lld"; "%i"
            // likewise becomes "%lld".
            std::string s = conversion.substr(0, conversion.size() - 1) + "lld";
            n = std::snprintf(buf, sizeof buf, s.c_str(), static_cast<long long>(*v));
        }
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        if (const auto* v = std::get_if<std::int64_t>(&arg)) {
            // The letter is kept after "ll", e.g. "%04x" becomes "%04llx"; the signed value is
            // passed as unsigned, so -1 with "%x" prints ffffffffffffffff.
            std::string s = conversion.substr(0, conversion.size() - 1) + "ll" + conv;
            n = std::snprintf(buf, sizeof buf, s.c_str(), static_cast<unsigned long long>(*v));
        }
        break;
    case 'f':
    case 'e':
    case 'g':
    case 'E':
    case 'G':
        if (const auto* d = std::get_if<double>(&arg)) {
            n = std::snprintf(buf, sizeof buf, conversion.c_str(), *d);
        }
        break;
    default:
        break;
    }
    if (n < 0) {
        return false;
    }
    // snprintf returns the length it would have written, which can exceed the buffer; the min
    // appends only what was actually written, e.g. n = 5000 appends 4095 bytes.
    out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
    return true;
}

TMSGanswer show(TMSGforms kind, std::string_view key, const MsgArgs* args, TMSGprior order) {
    MessageRequest req;
    req.kind = kind;
    req.order = order;
    req.key = std::string(key);
    std::string text = LanguageStr(key);
    // Without arguments the looked-up text is used as it is, so a '%' in it, even "%%", is not
    // processed.
    req.text = args ? FormatMessageText(text, *args) : std::move(text);
    if (g_presenter != nullptr) {
        return g_presenter->present(req);
    }
    std::fprintf(stderr, "%s\n", req.text.c_str());
    return dlgAbort;
}

} // namespace

// Returns the previous presenter so a caller can put it back after a temporary replacement.
IMessagePresenter* SetMessagePresenter(IMessagePresenter* presenter) {
    IMessagePresenter* previous = g_presenter;
    g_presenter = presenter;
    return previous;
}

std::string FormatMessageText(std::string_view format, const MsgArgs& args) {
    std::string out;
    std::size_t next = 0;
    // next indexes the first unused argument; arguments left over after the last placeholder are
    // ignored.
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // "%%" consumes no argument and gives one '%'.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // flags, width, precision, then the conversion letter
        std::size_t j = i + 1;
        while (j < format.size() &&
               std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        while (j < format.size() &&
               (std::isdigit(static_cast<unsigned char>(format[j])) != 0 || format[j] == '.')) {
            ++j;
        }
        while (j < format.size() &&
               std::string_view("hlLqjzt").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        // Fails when the format ends inside a placeholder, when the arguments run out, or when the
        // placeholder from '%' up to its letter spans more than 16 characters; "%-600s" spans 6
        // and passes.
        if (j >= format.size() || next >= args.size() || j - i > 16) {
            return std::string(kFormatErrorText);
        }
        char conv = format[j];
        // Drop length modifiers: the argument's own type decides.
        std::string conversion = "%";
        // Rebuilds the placeholder without length modifiers, e.g. "%-8ld" becomes "%-8d";
        // formatOne adds its own modifier from the argument type.
        for (std::size_t k = i + 1; k < j; ++k) {
            if (std::string_view("hlLqjzt").find(format[k]) == std::string_view::npos) {
                conversion += format[k];
            }
        }
        conversion += conv;
        if (!formatOne(conversion, conv, args[next++], out)) {
            return std::string(kFormatErrorText);
        }
        // Resumes after the conversion letter; the loop's increment steps past it.
        i = j;
    }
    if (out.size() > kMessageBufferSize) {
        out.resize(kMessageBufferSize);
    }
    return out;
}

void Info(std::string_view key) {
    show(dlgInfo, key, nullptr, dlgDefault);
}
void Info(std::string_view key, const MsgArgs& args) {
    show(dlgInfo, key, &args, dlgDefault);
}
void Warning(std::string_view key) {
    show(dlgWarning, key, nullptr, dlgDefault);
}
void Warning(std::string_view key, const MsgArgs& args) {
    show(dlgWarning, key, &args, dlgDefault);
}
TMSGanswer Question(std::string_view key, TMSGprior order) {
    return show(dlgQuestion, key, nullptr, order);
}
TMSGanswer Question(std::string_view key, const MsgArgs& args, TMSGprior order) {
    return show(dlgQuestion, key, &args, order);
}

void Show_Win32lib_Error(std::uint32_t code) {
    const std::uint32_t number = Win32libErrorNumber(code);
    char key[16];
    // The key is "w32_" followed by the error number as four upper-case hex digits.
    std::snprintf(key, sizeof key, "w32_%04X", static_cast<unsigned>(number));
    switch (number) {
    case w32NoSettingsFile:
        // This warning gets the application name as its one argument.
        Warning(key, MsgArgs{AppName});
        break;
    case w32NoLanguageFile:
    case w32NoMemory:
        Warning(key);
        break;
    case w32WrongCommand:
    case w32NoPendingKey:
    case w32UnknownLabel:
    case w32TooManyIncludes:
    case w32IncludeMissing:
    case w32IncludeCannotOpen:
    case w32IncludeBadHeader:
    case w32KeyTooShort:
    case w32NoText: {
        // The place as "level/line", e.g. "1/12" for line 12 of an include file at level 1.
        const std::string where = std::to_string(Win32libErrorLevel(code)) + "/" +
                                  std::to_string(Win32libErrorLine(code));
        Warning(key, MsgArgs{where});
        break;
    }
    default:
        break; // not a loader error: nothing to show
    }
}

} // namespace kvr4
