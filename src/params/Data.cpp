/*
 * Gives a new set its defaults in either mode, reads and writes the NUL-terminated text fields,
 * and holds the program's one document. Both default routines clear all 295 bytes first, so the
 * header and the other mode's body stay zero.
 */
#include "params/Data.h"

#include <algorithm>
#include <cstring>

namespace kvr4 {

void SetRkDefaults(ParamSetRecord& record) {
    // sizeof record covers the header and the whole union, so no strings of an earlier Ts set stay
    // behind the 22-byte body.
    std::memset(record.bytes(), 0, sizeof record);
    RkParamSet& rk = record.Rk;
    rk.AdrMPI = 5;
    rk.AdrCPU = 2;
    rk.AdrMax = 15;
    rk.TimeChar = 220;
    rk.TimeEnd = 3000;
    rk.TimeReady = 550;
    rk.TimeQuitt = 550;
    rk.TimeAnswer = 1000;
    rk.TimeConect = 1000;
}

void SetTsDefaults(ParamSetRecord& record) {
    std::memset(record.bytes(), 0, sizeof record);
    TsParamSet& ts = record.Ts;
    ts.TsVersion = kTsVersion;
    StoreFieldString(ts.Init, "AT&FE1L1M1Q0V1&C1S0=1");
    StoreFieldString(ts.HangUp, "+++ATH");
    StoreFieldString(ts.DialOut, "ATX3DT");
    ts.Repeats = 3;
    ts.RepeatTime = 10;
    ts.SoftMode = 0;
    ts.Address = 0;
    ts.NetType = 0;
    ts.BusBaudrate = 187500;
    ts.HSA = 31;
    ts.Baudrate = 38400;
    ts.Parity = 0;
    StoreFieldString(ts.LoginTable[0].Name, "ADMIN");
    // Every entry gets the stored "no password" form, the two nameless ones too.
    for (LoginEntry& entry : ts.LoginTable)
        StoreFieldString(entry.Password, kEmptyPassword);
}

std::string FieldString(const char* field, std::size_t width) {
    const char* end = std::find(field, field + width, '\0');
    return std::string(field, end);
}

bool StoreFieldString(char* field, std::size_t width, std::string_view text) {
    // Nothing fits a zero-width field, so this succeeds only for an empty text.
    if (width == 0)
        return text.empty();
    std::memset(field, 0, width);
    // The last byte stays NUL: width 9 and a 12-character text copy 8 characters and return false.
    const std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), n);
    return n == text.size();
}

ParamDocument& CurrentDocument() {
    static ParamDocument document;
    return document;
}

} // namespace kvr4
