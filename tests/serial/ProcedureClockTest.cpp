// The 3964R procedure on a clock that runs faster than the wall clock: the same bytes on the
// line and the same result codes, with every time of the procedure divided by the factor.
// The times set here would take minutes on the wall clock; each case's end is awaited for
// PortTest::kEnd (6 s), which only the faster clock meets.
#include "serial/ProcedureClock.h"
#include "PortFixture.h"
#include "platform/Event.h"

namespace kvr4::test {
namespace {

using std::chrono::milliseconds;

TEST(ScaledProcedureClock, WaitsShrinkButNeverVanish) {
    const ScaledProcedureClock clock(100);
    struct Case {
        milliseconds procedure;
        milliseconds wall;
    };
    const Case cases[] = {
        {milliseconds{30000}, milliseconds{300}},
        {milliseconds{150}, milliseconds{2}}, // rounded up: never before its time
        {milliseconds{1}, milliseconds{1}},   // a short wait does not become a busy poll
        {milliseconds{0}, milliseconds{0}},
        {kInfinite, kInfinite}, // a wait without time-out stays one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clock.Real(c.procedure).count(), c.wall.count()) << c.procedure.count();
    }
    EXPECT_EQ(ScaledProcedureClock(0).Factor(), 1);
    EXPECT_EQ(WallClock()->Real(milliseconds{550}).count(), 550);
}

class FastClock : public PortTest {
protected:
    static constexpr int kFactor = 100;
    void SetUp() override {
        PortTest::SetUp();
        port.SetProcedureClock(std::make_shared<ScaledProcedureClock>(kFactor));
        // 15 s, 30 s and 60 s of procedure time: 150, 300 and 600 ms on the wall clock.
        port.SetTimeOutChar(15000);
        port.SetTimeOutQuitt(30000);
        port.SetTimeOutReaction(60000);
        port.SetRetryStart(3);
    }
};

TEST_F(FastClock, StartAttemptsWithoutAnswerEndIn33) {
    Open();
    Bytes data = Hex("41");
    ASSERT_TRUE(Send(data));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(line.Expect({STX})) << "STX " << i + 1;
    }
    const TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxNoStart);
}

TEST_F(FastClock, RefusedStartsEndIn34) {
    Open();
    Bytes data = Hex("41");
    ASSERT_TRUE(Send(data));
    ASSERT_TRUE(line.Run({{{STX}, {}, {NAK}}, {{STX}, {}, {NAK}}, {{STX}, {}, {NAK}}}));
    const TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxNoStartNak);
}

TEST_F(FastClock, BlockCutShortEndsInTheCharacterDelayError) {
    Open();
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, Hex("41 42")}}));
    const TReqBuf rx = WaitRx();
    EXPECT_EQ(rx.Status, csTimeOut);
    EXPECT_EQ(rx.Error, kErrRxCharTimeout);
}

TEST_F(FastClock, Rk512RequestWithoutReactionEndsIn37) {
    port.SetProtocol(fcRK512);
    Open();
    Bytes request = Hex("00 00 45 44 0A 00 00 0B FF FF");
    ASSERT_TRUE(Send(request));
    ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(request), {}, {DLE}}}));
    const TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxNoReaction);
}

} // namespace
} // namespace kvr4::test
