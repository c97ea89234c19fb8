/*
 * Tests TLineLog, which writes serial traffic as text lines: each line holds a time in seconds
 * with three decimals, TX or RX, and the bytes in hex. Consecutive bytes in one direction are
 * gathered into one line until the direction changes or a pause occurs, and the last line is
 * written when the log is destroyed.
 */
#include "jobs/LineLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kvr4 {
namespace {

using namespace std::chrono_literals;

// Rewinds and then reads the whole file in 512-byte chunks.
std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[512];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, n);
    }
    return s;
}

TEST(LineLogTest, FormatsOneBurst) {
    const std::uint8_t bytes[] = {0x02, 0x10, 0xAB};
    // 1234 ms becomes "1.234" padded to eight characters; 12345678 ms needs nine and is not cut.
    EXPECT_EQ(TLineLog::FormatLine(1234ms, true, bytes), "   1.234 TX 02 10 AB");
    EXPECT_EQ(TLineLog::FormatLine(0ms, false, std::span(bytes, 1)), "   0.000 RX 02");
    EXPECT_EQ(TLineLog::FormatLine(12345678ms, false, std::span(bytes, 1)), "12345.678 RX 02");
}

TEST(LineLogTest, BurstsEndOnDirectionChangeOrPause) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    auto t0 = TLineLog::Clock::now();
    {
        TLineLog log(f, t0);
        const std::uint8_t stx[] = {0x02}, dle[] = {0x10}, body[] = {0x03, 0x00},
                           more[] = {0x10, 0x03};
        log.Add(true, stx, t0 + 10ms);
        log.Add(false, dle, t0 + 11ms);
        log.Add(true, body, t0 + 12ms);
        // A gap of only 1 ms after the TX at 12 ms appends to that line; 27 ms later at 40 ms
        // starts a new one. The total counts 1+1+2+2+1 = 7, since the empty add contributes
        // nothing.
        log.Add(true, more, t0 + 13ms); // same burst
        log.Add(true, stx, t0 + 40ms);  // after a pause: a burst of its own
        log.Add(false, {}, t0 + 41ms);  // nothing to log
        EXPECT_EQ(log.TotalBytes(), 7u);
    } // the last burst is written when the log ends
    EXPECT_EQ(contents(f), "   0.010 TX 02\n"
                           "   0.011 RX 10\n"
                           "   0.012 TX 03 00 10 03\n"
                           "   0.040 TX 02\n");
    std::fclose(f);
}

} // namespace
} // namespace kvr4
