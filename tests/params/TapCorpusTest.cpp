// The TAP fuzz corpus as a regression test: every input in it, among them the ones the fuzzer
// once found failing, keeps the round-trip property of the harness.
#include "../../fuzz/params/TapRoundTrip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;

TEST(TapCorpus, EveryInputKeepsTheRoundTrip) {
    const fs::path corpus = fs::path(KVR4_SOURCE_DIR) / "fuzz/params/corpus/tap_import";
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        ++inputs;
        EXPECT_EQ(
            TapRoundTripFault(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            "")
            << entry.path().filename();
    }
    EXPECT_GT(inputs, 0) << corpus;
}

} // namespace
} // namespace kvr4
