// libFuzzer harness: any bytes as TAP text; the round-trip property of TapRoundTrip.h must hold.
#include "TapRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kvr4::TapRoundTripFault(data, size).empty())
        __builtin_trap();
    return 0;
}
