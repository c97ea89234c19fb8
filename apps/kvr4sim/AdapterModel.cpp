#include "kvr4sim/AdapterModel.h"

#include "params/ParamFile.h"
#include "platform/AtomicFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kvr4::sim {

namespace {

// DiruRurozev telegram frame: 03 command 00 data-length 00, then the data part. All
// offsets below count from the telegram's first byte.
constexpr std::size_t tgFrameStart = 0; // kFrameStart
constexpr std::size_t tgCommand = 1;    // the command; an answer sets kAnswerBit
constexpr std::size_t tgZero1 = 2;      // always 0
constexpr std::size_t tgLength = 3;     // length of the data part
constexpr std::size_t tgZero2 = 4;      // always 0
constexpr std::size_t tgData = 5;       // the data part
constexpr std::size_t kHead = tgData;
constexpr std::uint8_t kFrameStart = 0x03;
constexpr std::uint8_t kAnswerBit = 0x80;

enum TsCommand : std::uint8_t {
    cmdIdent = 0,
    cmdReadModem = 2,
    cmdWriteModem = 3,
    cmdRead3964 = 4,
    cmdWrite3964 = 5,
    cmdReadBus = 6,
    cmdWriteBus = 7,
    cmdReadLogin = 8,
    cmdWriteLogin = 9,
};
// Commands the program knows, in the order the fault "other-cmd" steps through them.
constexpr std::array<std::uint8_t, 9> kTsCommands{0, 2, 3, 4, 5, 6, 7, 8, 9};
// Not among them: the answer of the fault "unknown-cmd".
constexpr std::uint8_t kUnknownCommand = 0x7F;

// Data part lengths of the parameter blocks (writes send them, read answers return them).
constexpr std::size_t kModemData = 80;
constexpr std::size_t k3964Data = 8;
constexpr std::size_t kBusData = 32;
constexpr std::size_t kLoginData = 147;
constexpr std::size_t kIdentData = 38;

// Identification (answer to command 0): four strings, the adapter's name first.
constexpr std::size_t tgIdentName = 5, tgIdentVersion = 12, tgIdentVersion2 = 19;
constexpr std::size_t tgIdentText = 26;
constexpr std::size_t tgIdentWidth = 7, tgIdentTextWidth = 17;

// Modem parameters (commands 2 and 3).
constexpr std::size_t tgRepeats = 6, tgRepeatTime = 7, tgInit = 13, tgDialOut = 53, tgHangUp = 73;
constexpr std::size_t tgInitWidth = 40, tgDialOutWidth = 20, tgHangUpWidth = 12;
// Only the first 11 characters of the hang-up string carry "+" with bit 7 set.
constexpr std::size_t tgHangUpMarked = 11;
constexpr char kHangUpPlus = '+';
constexpr std::uint8_t kMarkedPlus = 0xAB; // "+" with bit 7 set

// 3964R parameters (commands 4 and 5): constant bytes, the baud rate code, the parity,
// a closing 0x01.
constexpr std::size_t tgSerialFixed = 5, tgBaudCode = 10, tgParity = 11, tgSerialEnd = 12;
constexpr std::array<std::uint8_t, 5> kSerialFixed{0x10, 0x27, 0x40, 0x1F, 0x02};
constexpr std::uint8_t kSerialEnd = 0x01;
constexpr std::array<std::uint32_t, 7> kSerialRates{2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The rate of a code outside the table.
constexpr std::uint32_t kStandardRate = 38400;

// Bus parameters (commands 6 and 7): constant bytes around the four the program sets.
constexpr std::size_t tgBusHead = 5, tgBusBaud = 17, tgAddress = 18, tgHsa = 19;
constexpr std::size_t tgBusMiddle = 20, tgSoftMode = 24, tgBusTail = 25;
constexpr std::array<std::uint8_t, 12> kBusHead{0x27, 0x00, 0x9F, 0x01, 0x3C, 0x00,
                                                0x90, 0x01, 0x14, 0x00, 0x00, 0x05};
constexpr std::array<std::uint8_t, 4> kBusMiddle{0x02, 0x01, 0x01, 0x03};
constexpr std::array<std::uint8_t, 12> kBusTail{0xFF, 0x00, 0x01, 0x00, 0x0C, 0x00,
                                                0x14, 0x00, 0x3C, 0x00, 0x00, 0x00};
// Bus baud rate codes; the program writes 0 for a rate it has no code for.
constexpr std::uint8_t kBus19200 = 1, kBus187500 = 2, kBusOther = 0;
constexpr std::uint8_t kSoftModeOff = 0x80, kSoftModeOn = 0x81;

// Login table (commands 8 and 9): three entries of 49 bytes from the data part on.
constexpr std::size_t kLoginEntries = 3;
constexpr std::size_t tgLoginEntry = 49, tgName = 0, tgPassword = 9, tgRingback = 17;
constexpr std::size_t tgNameWidth = 9, tgPasswordBytes = 8, tgRingbackWidth = 32;
// Digits of a stored password: two per packed byte.
constexpr std::size_t kPasswordDigits = 2 * tgPasswordBytes;

// RK512 request: 00 00 command type db dw length(words, big-endian) coordination(2),
// then the data of a send.
constexpr std::size_t rkZero1 = 0, rkZero2 = 1, rkCommand = 2, rkType = 3, rkBlock = 4;
constexpr std::size_t rkWord = 5, rkLength = 6;
constexpr std::size_t kRkHeader = 10; // the data of a send
// Reaction telegram: 00 00 00 error number, then the data of a fetch.
constexpr std::size_t rkReactionError = 3;
constexpr std::uint8_t kRkFetch = 'E', kRkSend = 'A', kRkDataBlock = 'D';
constexpr std::size_t kRkWords = 11;
// Reaction error numbers of the simulated adapter.
constexpr std::uint8_t rkErrArea = 0x0A;     // data block or words outside the image
constexpr std::uint8_t rkErrTelegram = 0x0C; // a telegram the adapter cannot take

std::string hex(std::span<const std::uint8_t> bytes, std::size_t max = 12) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
        out += buf;
    }
    if (bytes.size() > max) {
        out += "...";
    } else if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

// A string of a telegram field: up to its NUL, never past the field.
std::string wireString(std::span<const std::uint8_t> t, std::size_t at, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < width && at + i < t.size() && t[at + i] != 0; ++i) {
        s += static_cast<char>(t[at + i]);
    }
    return s;
}

void putString(std::vector<std::uint8_t>& t, std::size_t at, std::size_t width,
               const std::string& s) {
    // width - 1 characters at most: the field keeps its terminator.
    for (std::size_t i = 0; i < s.size() && i + 1 < width; ++i) {
        t[at + i] = static_cast<std::uint8_t>(s[i]);
    }
}

std::uint8_t nibble(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return 0;
}

std::vector<std::uint8_t> tsFrame(std::uint8_t command, std::size_t dataLength) {
    std::vector<std::uint8_t> t(kHead + dataLength, 0);
    t[tgFrameStart] = kFrameStart;
    t[tgCommand] = command;
    t[tgLength] = static_cast<std::uint8_t>(dataLength);
    return t;
}

// --- DiruRurozev answers, one function per parameter block: the read answer built from the
// record, the write's data part stored into it (its length already checked).

std::vector<std::uint8_t> identAnswer(bool wrongIdent) {
    std::vector<std::uint8_t> reply = tsFrame(cmdIdent, kIdentData);
    putString(reply, tgIdentName, tgIdentWidth, wrongIdent ? "TS/DP" : "TS/MPI");
    putString(reply, tgIdentVersion, tgIdentWidth, "V05.00");
    putString(reply, tgIdentVersion2, tgIdentWidth, "V02.00");
    putString(reply, tgIdentText, tgIdentTextWidth, "KVR4 simulator");
    return reply;
}

std::vector<std::uint8_t> modemAnswer(const TsParamSet& ts) {
    std::vector<std::uint8_t> reply = tsFrame(cmdReadModem, kModemData);
    reply[tgRepeats] = static_cast<std::uint8_t>(ts.Repeats);
    const std::uint16_t rt = ts.RepeatTime;
    reply[tgRepeatTime] = static_cast<std::uint8_t>(rt);
    reply[tgRepeatTime + 1] = static_cast<std::uint8_t>(rt >> 8);
    putString(reply, tgInit, tgInitWidth, FieldString(ts.Init));
    putString(reply, tgDialOut, tgDialOutWidth, FieldString(ts.DialOut));
    std::string hang = FieldString(ts.HangUp);
    for (std::size_t i = 0; i < hang.size() && i < tgHangUpMarked; ++i) {
        if (hang[i] == kHangUpPlus) {
            hang[i] = static_cast<char>(kMarkedPlus);
        }
    }
    putString(reply, tgHangUp, tgHangUpWidth, hang);
    return reply;
}

void storeModem(TsParamSet& ts, std::span<const std::uint8_t> t) {
    ts.Repeats = t[tgRepeats];
    ts.RepeatTime = static_cast<std::uint16_t>(t[tgRepeatTime] | t[tgRepeatTime + 1] << 8);
    StoreFieldString(ts.Init, wireString(t, tgInit, tgInitWidth));
    StoreFieldString(ts.DialOut, wireString(t, tgDialOut, tgDialOutWidth));
    std::string hang = wireString(t, tgHangUp, tgHangUpWidth);
    for (std::size_t i = 0; i < hang.size() && i < tgHangUpMarked; ++i) {
        hang[i] = static_cast<char>(hang[i] & 0x7F);
    }
    StoreFieldString(ts.HangUp, hang);
}

std::vector<std::uint8_t> serialAnswer(const TsParamSet& ts) {
    std::vector<std::uint8_t> reply = tsFrame(cmdRead3964, k3964Data);
    std::copy(kSerialFixed.begin(), kSerialFixed.end(), reply.begin() + tgSerialFixed);
    // A rate outside the table leaves code 0.
    const std::uint32_t baud = ts.Baudrate;
    for (std::size_t i = 0; i < kSerialRates.size(); ++i) {
        if (kSerialRates[i] == baud) {
            reply[tgBaudCode] = static_cast<std::uint8_t>(i);
        }
    }
    reply[tgParity] = static_cast<std::uint8_t>(ts.Parity);
    reply[tgSerialEnd] = kSerialEnd;
    return reply;
}

void storeSerial(TsParamSet& ts, std::span<const std::uint8_t> t) {
    // A code outside the table leaves the adapter at its standard 38400 baud.
    ts.Baudrate = t[tgBaudCode] < kSerialRates.size() ? kSerialRates[t[tgBaudCode]] : kStandardRate;
    ts.Parity = t[tgParity];
}

std::vector<std::uint8_t> busAnswer(const TsParamSet& ts) {
    std::vector<std::uint8_t> reply = tsFrame(cmdReadBus, kBusData);
    std::copy(kBusHead.begin(), kBusHead.end(), reply.begin() + tgBusHead);
    const std::uint32_t busBaud = ts.BusBaudrate;
    reply[tgBusBaud] = busBaud == 19200 ? kBus19200 : busBaud == 187500 ? kBus187500 : kBusOther;
    reply[tgAddress] = static_cast<std::uint8_t>(ts.Address);
    reply[tgHsa] = static_cast<std::uint8_t>(ts.HSA);
    std::copy(kBusMiddle.begin(), kBusMiddle.end(), reply.begin() + tgBusMiddle);
    reply[tgSoftMode] = ts.SoftMode != 0 ? kSoftModeOn : kSoftModeOff;
    std::copy(kBusTail.begin(), kBusTail.end(), reply.begin() + tgBusTail);
    return reply;
}

void storeBus(TsParamSet& ts, std::span<const std::uint8_t> t) {
    ts.BusBaudrate = t[tgBusBaud] == kBus19200 ? 19200 : 187500;
    ts.Address = t[tgAddress];
    ts.HSA = t[tgHsa];
    ts.SoftMode = t[tgSoftMode] == kSoftModeOff ? 0 : 1;
}

std::vector<std::uint8_t> loginAnswer(const TsParamSet& ts) {
    std::vector<std::uint8_t> reply = tsFrame(cmdReadLogin, kLoginData);
    for (std::size_t k = 0; k < kLoginEntries; ++k) {
        const LoginEntry& e = ts.LoginTable[k];
        const std::size_t at = tgData + k * tgLoginEntry;
        putString(reply, at + tgName, tgNameWidth, FieldString(e.Name));
        const std::string pw = FieldString(e.Password);
        // Two digits per byte, first digit in the high half; a stored form shorter than
        // 16 digits ends the packing at its terminator.
        for (std::size_t i = 0; i < kPasswordDigits && i < pw.size(); i += 2) {
            const char low = i + 1 < pw.size() ? pw[i + 1] : '0';
            reply[at + tgPassword + i / 2] =
                static_cast<std::uint8_t>(nibble(pw[i]) << 4 | nibble(low));
        }
        putString(reply, at + tgRingback, tgRingbackWidth, FieldString(e.Ringback));
    }
    return reply;
}

void storeLogin(TsParamSet& ts, std::span<const std::uint8_t> t) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t k = 0; k < kLoginEntries; ++k) {
        LoginEntry& e = ts.LoginTable[k];
        const std::size_t at = tgData + k * tgLoginEntry;
        StoreFieldString(e.Name, wireString(t, at + tgName, tgNameWidth));
        std::string pw;
        for (std::size_t i = 0; i < tgPasswordBytes; ++i) {
            const std::uint8_t b = t[at + tgPassword + i];
            pw += digits[b >> 4];
            pw += digits[b & 0x0F];
        }
        StoreFieldString(e.Password, pw);
        StoreFieldString(e.Ringback, wireString(t, at + tgRingback, tgRingbackWidth));
    }
}

std::string modeName(AdapterMode m) {
    return m == AdapterMode::Rk512 ? "rk512" : "ts";
}

void setDefaults(ParamSetRecord& r, AdapterMode m) {
    if (m == AdapterMode::Rk512) {
        SetRkDefaults(r);
    } else {
        SetTsDefaults(r);
    }
}

} // namespace

namespace {

// What went wrong with a state file, in words (codes of the parameter file functions).
std::string stateFileProblem(int code, bool reading) {
    if (reading) {
        switch (code) {
        case rcShortRead:
            return "is cut short";
        case rcEmpty:
            return "is empty or no regular file";
        case rcCannotOpen:
            return std::string("cannot be opened: ") + std::strerror(errno);
        case rcBadMagic:
            return "is no parameter file";
        case rcBadVersion:
            return "has an unknown format version";
        default:
            return "cannot be read (code " + std::to_string(code) + ")";
        }
    }
    return code == wcCannotCreate ? "cannot be created or replaced"
                                  : "cannot be written (code " + std::to_string(code) + ")";
}

} // namespace

bool loadStateFile(const std::string& path, ParamSetRecord& record, AdapterMode& mode,
                   std::string& error) {
    ParamSetRecord r{};
    if (int code = LoadParamFile(path, r); code != rcOk) {
        error = "state file " + path + " " + stateFileProblem(code, true);
        return false;
    }
    // The whole header word names the mode (the older layout knew only RK512 sets).
    std::optional<AdapterMode> known;
    if (r.Header.FormatVersion == kFormatVersionOld) {
        known = AdapterMode::Rk512;
    } else if (const auto low = AdapterModeOfHeader(r.Header.AdapterMode);
               low && HeaderModeValue(*low) == r.Header.AdapterMode) {
        known = low;
    }
    if (!known) {
        error = "state file " + path + " holds no adapter mode (" +
                std::to_string(r.Header.AdapterMode) + ")";
        return false;
    }
    record = r;
    mode = *known;
    return true;
}

bool saveStateFile(const std::string& path, const ParamSetRecord& record, AdapterMode mode,
                   std::string& error) {
    ParamSetRecord r = record;
    if (int code = StoreParamFile(path, mode, r); code != wcOk) {
        error = "state file " + path + " " + stateFileProblem(code, false);
        return false;
    }
    return true;
}

AdapterModel::AdapterModel(AdapterMode mode) : mode_(mode) {
    setDefaults(record_, mode_);
}

bool AdapterModel::useStateFile(const std::string& path, std::optional<AdapterMode> wanted,
                                std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ParamSetRecord r{};
        AdapterMode stored = AdapterMode::Ts;
        if (!loadStateFile(path, r, stored, error)) {
            return false;
        }
        if (wanted && *wanted != stored) {
            error = "state file " + path + " holds a " + modeName(stored) + " set, not a " +
                    modeName(*wanted) + " set";
            return false;
        }
        mode_ = stored;
        record_ = r;
        statePath_ = path;
        return true;
    }
    if (errno != ENOENT) {
        error = "cannot use state file " + path + ": " + std::strerror(errno);
        return false;
    }
    mode_ = wanted.value_or(AdapterMode::Ts);
    setDefaults(record_, mode_);
    if (!saveStateFile(path, record_, mode_, error)) {
        return false;
    }
    statePath_ = path;
    return true;
}

std::string AdapterModel::save() {
    std::string error;
    if (!statePath_.empty()) {
        saveStateFile(statePath_, record_, mode_, error);
    }
    return error;
}

std::vector<std::uint8_t> AdapterModel::conflictTelegram() const {
    if (mode_ == AdapterMode::Rk512) {
        // A send of one word of its own (data block 0, word 0): the program takes it,
        // answers with a reaction telegram and drops it.
        return {0x00, 0x00, kRkSend, kRkDataBlock, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00};
    }
    // A notice without bit 7 in its command byte: no answer to anything.
    return tsFrame(kUnknownCommand, 0);
}

AdapterModel::Answer AdapterModel::answer(std::span<const std::uint8_t> request,
                                          FaultPlan& faults) {
    return mode_ == AdapterMode::Rk512 ? answerRk(request, faults) : answerTs(request, faults);
}

AdapterModel::Answer AdapterModel::answerTs(std::span<const std::uint8_t> t, FaultPlan& faults) {
    Answer a;
    if (t.size() < kHead || t[tgFrameStart] != kFrameStart || t[tgZero1] != 0 || t[tgZero2] != 0 ||
        t[tgLength] != t.size() - kHead) {
        a.note = "not a DiruRurozev telegram, no answer: " + hex(t);
        return a;
    }
    const std::uint8_t command = t[tgCommand];
    TsParamSet& ts = record_.Ts;
    // A write the adapter acknowledges without keeping: its old parameters come back.
    const bool isWrite = command == cmdWriteModem || command == cmdWrite3964 ||
                         command == cmdWriteBus || command == cmdWriteLogin;
    const ParamSetRecord before = record_;
    const bool keepOld = isWrite && faults.fire(Fault::KeepOld);
    std::vector<std::uint8_t> reply;
    bool wrote = false;
    bool wrongIdent = false;
    // A write stores its data part and is answered with an empty frame; one too short
    // for its block is not answered at all.
    auto write = [&](std::size_t dataLength,
                     void (*store)(TsParamSet&, std::span<const std::uint8_t>)) {
        if (t.size() < kHead + dataLength) {
            a.note = "command " + std::to_string(command) + " with " +
                     std::to_string(t.size() - kHead) + " data bytes, no answer";
            return false;
        }
        store(ts, t);
        wrote = true;
        reply = tsFrame(command, 0);
        return true;
    };
    switch (command) {
    case cmdIdent:
        wrongIdent = faults.fire(Fault::WrongIdent);
        reply = identAnswer(wrongIdent);
        break;
    case cmdReadModem:
        reply = modemAnswer(ts);
        break;
    case cmdWriteModem:
        if (!write(kModemData, storeModem)) {
            return a;
        }
        break;
    case cmdRead3964:
        reply = serialAnswer(ts);
        break;
    case cmdWrite3964:
        if (!write(k3964Data, storeSerial)) {
            return a;
        }
        break;
    case cmdReadBus:
        reply = busAnswer(ts);
        break;
    case cmdWriteBus:
        if (!write(kBusData, storeBus)) {
            return a;
        }
        break;
    case cmdReadLogin:
        reply = loginAnswer(ts);
        break;
    case cmdWriteLogin:
        if (!write(kLoginData, storeLogin)) {
            return a;
        }
        break;
    default:
        a.note = "unknown command " + std::to_string(command) + ", no answer";
        return a;
    }
    std::string storeNote;
    if (keepOld) {
        record_ = before;
        wrote = false;
        storeNote = ", fault keep-old: not stored";
    } else if (command == cmdWriteModem && faults.fire(Fault::StoreWrong)) {
        ts.Repeats = static_cast<std::uint16_t>((ts.Repeats + 1) & 0xFF);
        storeNote = ", fault store-wrong: Repeats stored as " + std::to_string(ts.Repeats);
    }
    if (wrote) {
        a.saveError = save();
    }
    if (faults.fire(Fault::NoAnswer)) {
        a.note = "fault no-answer: command " + std::to_string(command) + " not answered";
        return a;
    }
    std::uint8_t answerCommand = command;
    std::string faultNote;
    if (faults.fire(Fault::OtherCmd)) {
        for (std::size_t i = 0; i < kTsCommands.size(); ++i) {
            if (kTsCommands[i] == command) {
                answerCommand = kTsCommands[(i + 1) % kTsCommands.size()];
            }
        }
        faultNote = ", fault other-cmd";
    }
    if (faults.fire(Fault::UnknownCmd)) {
        answerCommand = kUnknownCommand;
        faultNote += ", fault unknown-cmd";
    }
    answerCommand |= kAnswerBit;
    if (faults.fire(Fault::NoBit7)) {
        answerCommand &= static_cast<std::uint8_t>(~kAnswerBit);
        faultNote += ", fault no-bit7";
    }
    if (wrongIdent) {
        faultNote += ", fault wrong-ident";
    }
    reply[tgCommand] = answerCommand;
    a.note = "command " + std::to_string(command) + " answered" + storeNote + faultNote;
    a.reply = std::move(reply);
    return a;
}

AdapterModel::Answer AdapterModel::answerRk(std::span<const std::uint8_t> t, FaultPlan& faults) {
    Answer a;
    // A reaction telegram: 0 where a request has its command letter.
    if (t.size() > rkReactionError && t[rkZero1] == 0 && t[rkCommand] == 0) {
        a.note = "RK512 reaction telegram from the program: " + hex(t);
        return a;
    }
    std::vector<std::uint8_t> reaction{0x00, 0x00, 0x00, 0x00};
    auto refuse = [&](std::uint8_t err, const std::string& why) {
        reaction[rkReactionError] = err;
        a.note = why + ", reaction error " + std::to_string(err);
        a.reply = reaction;
        return a;
    };
    if (t.size() < kRkHeader || t[rkZero1] != 0 || t[rkZero2] != 0) {
        return refuse(rkErrTelegram, "not an RK512 request: " + hex(t));
    }
    const std::uint8_t command = t[rkCommand];
    const std::size_t db = t[rkBlock];
    const std::size_t dw = t[rkWord];
    const std::size_t words = static_cast<std::size_t>(t[rkLength]) << 8 | t[rkLength + 1];
    if (command != kRkFetch && command != kRkSend) {
        return refuse(rkErrTelegram, "RK512 command " + hex(t.subspan(rkCommand, 1)) + " unknown");
    }
    if (t[rkType] != kRkDataBlock || db != 0 || dw + words > kRkWords || words == 0) {
        return refuse(rkErrArea, "RK512 request outside data block 0 (" + hex(t) + ")");
    }
    std::uint8_t* image = record_.bytes() + offsetof(ParamSetRecord, Rk);
    if (faults.fire(Fault::NoAnswer)) {
        a.note = "fault no-answer: RK512 request not answered";
        return a;
    }
    const bool error = faults.fire(Fault::RkError);
    if (command == kRkSend) {
        if (t.size() != kRkHeader + 2 * words) {
            return refuse(rkErrTelegram, "RK512 send with " + std::to_string(t.size() - kRkHeader) +
                                             " data bytes for " + std::to_string(words) + " words");
        }
        if (error) {
            return refuse(rkErrorNumber_, "fault rk-error: send refused");
        }
        if (faults.fire(Fault::KeepOld)) {
            a.note =
                "RK512 send of " + std::to_string(words) + " words, fault keep-old: not stored";
            a.reply = reaction;
            return a;
        }
        for (std::size_t i = 0; i < words; ++i) {
            // Big-endian words on the line, little-endian in the record.
            image[2 * (dw + i)] = t[kRkHeader + 2 * i + 1];
            image[2 * (dw + i) + 1] = t[kRkHeader + 2 * i];
        }
        a.note = "RK512 send of " + std::to_string(words) + " words taken";
        if (faults.fire(Fault::StoreWrong)) {
            record_.Rk.TimeAnswer = static_cast<std::uint16_t>(record_.Rk.TimeAnswer + 100);
            a.note += ", fault store-wrong: TimeAnswer stored as " +
                      std::to_string(record_.Rk.TimeAnswer);
        }
        a.saveError = save();
        a.reply = reaction;
        return a;
    }
    if (error) {
        return refuse(rkErrorNumber_, "fault rk-error: fetch refused");
    }
    std::size_t sendWords = words;
    if (faults.fire(Fault::RkLength)) {
        --sendWords;
        a.note = "fault rk-length: ";
    }
    for (std::size_t i = 0; i < sendWords; ++i) {
        reaction.push_back(image[2 * (dw + i) + 1]);
        reaction.push_back(image[2 * (dw + i)]);
    }
    a.note += "RK512 fetch answered with " + std::to_string(sendWords) + " words";
    a.reply = std::move(reaction);
    return a;
}

} // namespace kvr4::sim
