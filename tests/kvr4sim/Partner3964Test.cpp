// The simulator's 3964R side against a scripted client over a pseudo-terminal.
#include "kvr4sim/Partner3964.h"
#include "PtyClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace kvr4::sim {
namespace {

using simtest::Bytes;
using simtest::kDLE;
using simtest::kNAK;
using simtest::kSTX;
using simtest::PtyClient;
using simtest::PtyPair;

// Shortened times keep the tests quick; the client waits a little longer than the
// partner so that a missing answer is told from a late one.
constexpr int kCharMs = 60;
constexpr int kAckMs = 150;
constexpr int kWait = 600;

Bytes answerTo(const Bytes& telegram) {
    Bytes answer(telegram.size() + 1, 0xA5);
    std::reverse_copy(telegram.begin(), telegram.end(), answer.begin() + 1);
    return answer;
}

// Runs the partner on the master side: every telegram received is answered with 0xA5
// followed by the telegram reversed.
class PartnerFixture : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& faults = {}, bool highPriority = true,
               Bytes conflictBlock = {}) {
        for (const auto& f : faults) {
            std::string error;
            ASSERT_TRUE(plan_.add(f, error)) << error;
        }
        timing_.charMs = kCharMs;
        timing_.ackMs = kAckMs;
        timing_.highPriority = highPriority;
        server_ = std::thread([this, conflictBlock] {
            SimLine line(pty_.master, stop_);
            Partner3964 partner(line, plan_, timing_);
            partner.setConflictBlock(conflictBlock);
            for (;;) {
                std::vector<std::uint8_t> telegram;
                if (partner.receive(telegram) != Partner3964::RxResult::Block) {
                    return;
                }
                {
                    std::lock_guard lock(mutex_);
                    received_.push_back(telegram);
                }
                const auto tx = partner.send(answerTo(telegram));
                std::lock_guard lock(mutex_);
                sendResults_.push_back(tx);
            }
        });
    }
    void stopServer() {
        if (server_.joinable()) {
            const std::uint64_t one = 1;
            ASSERT_EQ(::write(stop_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
            server_.join();
        }
    }
    void TearDown() override {
        stopServer();
        ::close(stop_);
    }
    std::vector<Bytes> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // The outcomes of the partner's sends, once there is one (or after a second).
    std::vector<Partner3964::TxResult> waitForSendResults() {
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (!sendResults_.empty()) {
                    return sendResults_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    PtyPair pty_;
    PtyClient client_{pty_.slave};
    int stop_ = eventfd(0, EFD_CLOEXEC);
    FaultPlan plan_;
    Timing timing_;
    std::thread server_;
    std::mutex mutex_;
    std::vector<Bytes> received_;
    std::vector<Partner3964::TxResult> sendResults_;
};

TEST(FrameBlock, DoublesDleAndChecksEverythingAfterStx) {
    struct Case {
        Bytes data;
        Bytes body;
    };
    const Case cases[] = {
        {{0x41}, {0x41, 0x10, 0x03, 0x52}},
        {{0x10}, {0x10, 0x10, 0x10, 0x03, 0x13}},
        {{0x02, 0x03, 0x15}, {0x02, 0x03, 0x15, 0x10, 0x03, 0x07}},
        {{0x10, 0x10, 0xFF}, {0x10, 0x10, 0x10, 0x10, 0xFF, 0x10, 0x03, 0xEC}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameBlock(c.data), c.body);
        EXPECT_EQ(simtest::frame(c.data), c.body); // the client's framing agrees
    }
    EXPECT_EQ(frameBlock(Bytes{0x41}, true), (Bytes{0x41, 0x10, 0x17, 0x46}));
}

TEST_F(PartnerFixture, ReceivesAndAnswersBlocksWithControlBytesInside) {
    start();
    const Bytes payloads[] = {
        {0x03, 0x00, 0x00, 0x26, 0x00},
        {0x10},
        {0x02, 0x10, 0x10, 0x03, 0x15, 0x17},
        Bytes(152, 0x10),
    };
    for (const Bytes& p : payloads) {
        const auto out = client_.sendBlock(p, kWait);
        ASSERT_EQ(out.afterStx, kDLE);
        ASSERT_EQ(out.afterBlock, kDLE);
        const auto answer = client_.receiveBlock(kWait);
        ASSERT_TRUE(answer.complete);
        EXPECT_TRUE(answer.checkOk);
        EXPECT_EQ(answer.data, answerTo(p));
    }
    EXPECT_EQ(received().size(), std::size(payloads));
}

TEST_F(PartnerFixture, JoinsBlocksClosedByEtbWithTheNextOne) {
    start();
    // 41 10 (doubled) DLE ETB, block check; then 42 DLE ETX, block check.
    const Bytes first{0x41, 0x10, 0x10, 0x10, 0x17, 0x46};
    const Bytes second = simtest::frame({0x42});
    client_.sendByte(kSTX);
    ASSERT_EQ(client_.readByte(kWait), kDLE);
    client_.send(first);
    ASSERT_EQ(client_.readByte(kWait), kDLE);
    EXPECT_TRUE(received().empty()); // not a telegram yet
    ASSERT_EQ(client_.sendBlock({0x42}, kWait).afterBlock, kDLE);
    EXPECT_EQ(client_.receiveBlock(kWait).data, answerTo({0x41, 0x10, 0x42}));
}

TEST_F(PartnerFixture, RefusesATelegramThatGrowsPastItsLimitOverEtb) {
    timing_.maxBlock = 8;
    start();
    auto etbBlock = [](const Bytes& data) {
        Bytes body = data;
        body.push_back(kDLE);
        body.push_back(0x17);
        std::uint8_t bcc = 0;
        for (std::uint8_t b : body) {
            bcc ^= b;
        }
        body.push_back(bcc);
        return body;
    };
    for (std::uint8_t expected : {kDLE, kNAK}) {
        client_.sendByte(kSTX);
        ASSERT_EQ(client_.readByte(kWait), kDLE);
        client_.send(etbBlock(Bytes(5, 0x61)));
        EXPECT_EQ(client_.readByte(kWait), expected);
    }
    // The refused telegram is gone; a short one stands alone.
    ASSERT_EQ(client_.sendBlock({0x62}, kWait).afterBlock, kDLE);
    EXPECT_EQ(client_.receiveBlock(kWait).data, answerTo({0x62}));
}

TEST_F(PartnerFixture, RefusesBrokenBlocksAndAcceptsTheRepetition) {
    start();
    const Bytes good = simtest::frame({0x01, 0x02});
    Bytes badCheck = good;
    badCheck.back() ^= 0x01;
    // A single DLE followed by a data byte is no valid block body.
    const Bytes loneDle{0x01, 0x10, 0x41, 0x10, 0x03, 0x00};
    for (const Bytes& broken : {badCheck, loneDle}) {
        client_.sendByte(kSTX);
        ASSERT_EQ(client_.readByte(kWait), kDLE);
        client_.send(broken);
        EXPECT_EQ(client_.readByte(kWait), kNAK);
    }
    // A block that stops for longer than the character delay time.
    client_.sendByte(kSTX);
    ASSERT_EQ(client_.readByte(kWait), kDLE);
    client_.send({0x01, 0x02});
    EXPECT_EQ(client_.readByte(kCharMs * 4), kNAK);

    EXPECT_TRUE(received().empty());
    ASSERT_EQ(client_.sendBlock({0x01, 0x02}, kWait).afterBlock, kDLE);
    EXPECT_EQ(client_.receiveBlock(kWait).data, answerTo({0x01, 0x02}));
    EXPECT_EQ(received(), std::vector<Bytes>(1, Bytes{0x01, 0x02}));
}

TEST_F(PartnerFixture, RepeatsItsBlockWhenRefusedOrUnacknowledged) {
    start();
    ASSERT_EQ(client_.sendBlock({0x07}, kWait).afterBlock, kDLE);
    // First attempt: refuse the block; second: no STX answer at all; third: take it.
    auto first = client_.receiveBlock(kWait, false);
    ASSERT_TRUE(first.complete);
    EXPECT_EQ(client_.readByte(kWait), kSTX);
    EXPECT_EQ(client_.readByte(kAckMs * 2), kSTX); // repeated after the acknowledgement time
    client_.sendByte(kDLE);
    auto body = client_.readUntilQuiet(50);
    EXPECT_EQ(body, simtest::frame(answerTo({0x07})));
    client_.sendByte(kDLE);
    EXPECT_EQ(waitForSendResults(), std::vector{Partner3964::TxResult::Sent});
}

TEST_F(PartnerFixture, GivesUpAfterItsAttempts) {
    timing_.attempts = 3;
    start();
    ASSERT_EQ(client_.sendBlock({0x07}, kWait).afterBlock, kDLE);
    const auto t0 = std::chrono::steady_clock::now();
    const Bytes seen = client_.readUntilQuiet(kAckMs * 3);
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(seen, Bytes(3, kSTX));
    EXPECT_GE(elapsed, std::chrono::milliseconds(kAckMs * 3));
    EXPECT_EQ(waitForSendResults(), std::vector{Partner3964::TxResult::GaveUp});
}

// Each fault shows on the wire as intended and passes after its count.
TEST_F(PartnerFixture, StartFaultsStopAfterTheirCount) {
    start({"nak-stx:2", "silence:1@2"});
    // nak-stx fires at the first two STX, silence skips those two and fires at the third.
    client_.sendByte(kSTX);
    EXPECT_EQ(client_.readByte(kWait), kNAK);
    client_.sendByte(kSTX);
    EXPECT_EQ(client_.readByte(kWait), kNAK);
    client_.sendByte(kSTX);
    EXPECT_EQ(client_.readByte(kAckMs * 2), std::nullopt);
    const auto out = client_.sendBlock({0x55}, kWait);
    EXPECT_EQ(out.afterStx, kDLE);
    EXPECT_EQ(out.afterBlock, kDLE);
    EXPECT_EQ(client_.receiveBlock(kWait).data, answerTo({0x55}));
    stopServer();
    EXPECT_EQ(plan_.injected(Fault::NakStx), 2u);
    EXPECT_EQ(plan_.injected(Fault::Silence), 1u);
}

TEST_F(PartnerFixture, BlockFaultsStopAfterTheirCount) {
    start({"nak-block:1", "no-ack:1@1"});
    EXPECT_EQ(client_.sendBlock({0x01}, kWait).afterBlock, kNAK);
    EXPECT_EQ(client_.sendBlock({0x01}, kWait).afterBlock, 0); // no acknowledgement at all
    EXPECT_EQ(client_.sendBlock({0x01}, kWait).afterBlock, kDLE);
    EXPECT_EQ(client_.receiveBlock(kWait).data, answerTo({0x01}));
    // Refused and unacknowledged blocks were not taken as telegrams.
    EXPECT_EQ(received(), std::vector<Bytes>(1, Bytes{0x01}));
}

TEST_F(PartnerFixture, WrongBlockCheckIsRepeatedUntilTheCountIsUsed) {
    start({"bad-bcc:2"});
    ASSERT_EQ(client_.sendBlock({0x30, 0x31}, kWait).afterBlock, kDLE);
    for (int i = 0; i < 2; ++i) {
        const auto bad = client_.receiveBlock(kWait);
        ASSERT_TRUE(bad.complete);
        EXPECT_FALSE(bad.checkOk);
        EXPECT_EQ(bad.data, answerTo({0x30, 0x31}));
    }
    const auto good = client_.receiveBlock(kWait);
    EXPECT_TRUE(good.checkOk);
    EXPECT_EQ(good.data, answerTo({0x30, 0x31}));
}

TEST_F(PartnerFixture, SlowCharactersExceedTheCharacterDelayOnce) {
    start({"slow:1"});
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(client_.sendBlock(Bytes(20, 0x44), kWait).afterBlock, kDLE);
        const auto answer = client_.receiveBlock(kWait);
        ASSERT_TRUE(answer.checkOk);
        if (round == 0) {
            EXPECT_GT(answer.longestGap, std::chrono::milliseconds(kCharMs));
        } else {
            // The slow fault pauses 2 character times + 100 ms; far below that the line ran
            // at its pace (a loaded machine may add a few milliseconds between characters).
            EXPECT_LT(answer.longestGap, std::chrono::milliseconds(kCharMs + 50));
        }
    }
}

TEST_F(PartnerFixture, StartConflictKeepsTheLineAndRepeatsItsStx) {
    const Bytes own{0x00, 0x00, 'A', 'D'};
    start({"conflict:1"}, true, own);
    client_.sendByte(kSTX);
    EXPECT_EQ(client_.readByte(kWait), kSTX); // the conflict
    // A low-priority program does not answer; the adapter repeats its STX after its
    // acknowledgement delay time and sends its block once the program answers.
    const auto t0 = std::chrono::steady_clock::now();
    const auto theirs = client_.receiveBlock(kWait);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kAckMs - 10));
    EXPECT_TRUE(theirs.checkOk);
    EXPECT_EQ(theirs.data, own);
    // Then the program's own block goes through as usual.
    ASSERT_EQ(client_.sendBlock({0x09}, kWait).afterBlock, kDLE);
    EXPECT_EQ(client_.receiveBlock(kWait).data, answerTo({0x09}));
}

TEST_F(PartnerFixture, StxOfTheProgramWhileSendingFollowsThePriority) {
    for (bool high : {true, false}) {
        SCOPED_TRACE(high ? "high" : "low");
        PtyPair pty;
        PtyClient client(pty.slave);
        FaultPlan plan;
        Timing timing;
        timing.charMs = kCharMs;
        timing.ackMs = kAckMs;
        timing.highPriority = high;
        const int stop = eventfd(0, EFD_CLOEXEC);
        Partner3964::TxResult result{};
        std::vector<std::uint8_t> afterwards;
        std::thread sender([&] {
            SimLine line(pty.master, stop);
            Partner3964 partner(line, plan, timing);
            result = partner.send(Bytes{0x77});
            if (partner.receive(afterwards) != Partner3964::RxResult::Block) {
                afterwards.clear();
            }
        });
        ASSERT_EQ(client.readByte(kWait), kSTX);
        client.sendByte(kSTX); // both sides started at once
        if (high) {
            // The adapter ignores the program's STX and repeats its own.
            EXPECT_EQ(client.readByte(kAckMs * 2), kSTX);
            client.sendByte(kDLE);
            EXPECT_EQ(client.readUntilQuiet(50), simtest::frame({0x77}));
            client.sendByte(kDLE);
            ASSERT_EQ(client.sendBlock({0x66}, kWait).afterBlock, kDLE);
        } else {
            // The adapter yields: it takes the program's block first, then sends its own.
            EXPECT_EQ(client.readByte(kWait), kDLE);
            client.send(simtest::frame({0x66}));
            EXPECT_EQ(client.readByte(kWait), kDLE);
            const auto own = client.receiveBlock(kWait);
            EXPECT_EQ(own.data, Bytes{0x77});
        }
        sender.join();
        EXPECT_EQ(result, Partner3964::TxResult::Sent);
        EXPECT_EQ(afterwards, Bytes{0x66});
        ::close(stop);
    }
}

TEST_F(PartnerFixture, ClosedLineEndsTheReceive) {
    Partner3964::RxResult result{};
    const int stop = eventfd(0, EFD_CLOEXEC);
    std::thread t([&] {
        SimLine line(pty_.master, stop);
        Partner3964 partner(line, plan_, timing_);
        std::vector<std::uint8_t> telegram;
        result = partner.receive(telegram);
    });
    client_.sendByte(kSTX);
    EXPECT_EQ(client_.readByte(kWait), kDLE);
    pty_.closeSlave(); // the program goes away in the middle of its block
    t.join();
    EXPECT_EQ(result, Partner3964::RxResult::Closed);
    ::close(stop);
}

} // namespace
} // namespace kvr4::sim
