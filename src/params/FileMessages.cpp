/*
 * Turns a FileFailure into text in the current language. FileReasonText picks one phrase per
 * reason, and FileErrorDetail builds the lines naming the file and its reason. Each phrase is
 * looked up by key through textOr, so a language file that lacks a key still yields the English
 * wording.
 */
#include "params/FileMessages.h"

#include "language/TextLookup.h"
#include "language/Win32msg.h"

namespace kvr4 {
namespace {

// The text of the key, or the English fallback when the loaded language files lack it.
std::string textOr(std::string_view key, std::string_view fallback) {
    // Any empty lookup result gets the fallback, whether the key is missing or its text is empty.
    std::string text = LanguageStr(key, true);
    return text.empty() ? std::string(fallback) : text;
}

} // namespace

std::string FileReasonText(const FileFailure& failure) {
    switch (failure.reason) {
    case eFileReason::frNone:
        return {};
    case eFileReason::frNoPermission:
        return textOr("FileReasonNoPermission", "no permission");
    case eFileReason::frReadOnly:
        return textOr("FileReasonReadOnly", "the file system is read-only");
    case eFileReason::frIsFolder:
        return textOr("FileReasonIsFolder", "it is a folder");
    case eFileReason::frNotExist:
        return textOr("FileReasonNotExist", "it does not exist");
    case eFileReason::frFolderMissing:
        return textOr("FileReasonFolderMissing", "its folder does not exist");
    case eFileReason::frDiskFull:
        return textOr("FileReasonDiskFull", "the disk is full");
    case eFileReason::frTooLarge:
        return textOr("FileReasonTooLarge", "the file is too large");
    case eFileReason::frNotRegular:
        return textOr("FileReasonNotRegular", "it is not an ordinary file");
    // frOther, and any reason value not listed here, leaves the switch and ends in the numbered
    // text below.
    case eFileReason::frOther:
        break;
    }
    return FormatMessageText(textOr("FileReasonOther", "system error %d"),
                             {static_cast<std::int64_t>(failure.errorNumber)});
}

std::string FileErrorDetail(const std::string& path, const FileFailure& failure) {
    // An empty path returns nothing, even when the failure carries a reason.
    if (path.empty())
        return {};
    std::string out = FormatMessageText(textOr("FileErrorFile", "\\n\\nFile: %s"), {path});
    // The cause line is added only when the failure tests true.
    if (failure)
        out +=
            FormatMessageText(textOr("FileErrorCause", "\\nCause: %s"), {FileReasonText(failure)});
    return out;
}

} // namespace kvr4
