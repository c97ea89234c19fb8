// The 3964R procedure on the line, against a scripted partner on a pseudo-terminal.
#include "PortFixture.h"

#include <sys/resource.h>
#include <thread>

namespace kvr4::test {
namespace {

using Clock = std::chrono::steady_clock;

class Procedure3964 : public PortTest {};

// --- sending ----------------------------------------------------------------------------

TEST_F(Procedure3964, SendsBlocksAndReportsAcceptance) {
    Open();
    const char* payloads[] = {"41 42 43", "10", "00 10 10 FF 02 03 15 17", "6A 7B"};
    for (const char* p : payloads) {
        SCOPED_TRACE(p);
        Bytes data = Hex(p);
        ASSERT_TRUE(Send(data));
        ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(Hex(p)), {}, {DLE}}}));
        TReqBuf tx = WaitTx();
        EXPECT_EQ(tx.Status, csReady);
        EXPECT_EQ(tx.Error, 0);
        EXPECT_EQ(tx.Count, static_cast<int>(data.size()));
        EXPECT_EQ(port.TxState(), csReady);
    }
}

// The adapter answers a request at once: its STX follows its closing DLE without a pause
// and must be taken up by the receiver, not lost to the transmitter.
TEST_F(Procedure3964, AnswerStartingRightAfterTheAcknowledgementIsReceived) {
    Open();
    for (int i = 0; i < 20; ++i) {
        Bytes request = Hex("52 51");
        Bytes answer = Hex("41 4E 54");
        ASSERT_TRUE(Send(request));
        ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(request), {}, {DLE, STX}}}));
        ASSERT_TRUE(line.Expect({DLE}, kQuitt / 2)) << "round " << i;
        line.Send(Body(answer));
        ASSERT_TRUE(line.Expect({DLE}));
        EXPECT_EQ(WaitTx().Status, csReady);
        TReqBuf r = WaitRx();
        EXPECT_EQ(ToHex(Received(r)), ToHex(answer));
        port.SetRxBufferFree();
    }
}

TEST_F(Procedure3964, RequestsThatCannotBeSentFailBeforeAnythingIsSent) {
    struct Case {
        const char* Name;
        std::size_t Length;
        bool Swap;
        int Error;
    };
    const Case cases[] = {
        {"empty", 0, false, kErrTxEmpty},
        {"odd length with SwapWord", 5, true, kErrTxOddSwap},
        {"one byte over BlockSize", 9, false, kErrTxTooLong},
        {"far over BlockSize", 200, false, kErrTxTooLong},
    };
    port.SetBlockSize(8);
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        port.SetSwapWord(c.Swap);
        Bytes data(c.Length, 0x41);
        ASSERT_TRUE(Send(data));
        TReqBuf tx = WaitTx();
        EXPECT_EQ(tx.Status, csError);
        EXPECT_EQ(tx.Error, c.Error);
        EXPECT_TRUE(line.Silent(milliseconds{100}));
    }
    // Exactly BlockSize bytes go as one block closed by DLE ETX.
    port.SetSwapWord(false);
    Bytes full = Hex("01 02 03 04 05 06 07 08");
    ASSERT_TRUE(Send(full));
    ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(full), {}, {DLE}}}));
    EXPECT_EQ(WaitTx().Status, csReady);
}

TEST_F(Procedure3964, SwapWordSwapsEveryWordInPlace) {
    Open();
    port.SetSwapWord(true);
    Bytes data = Hex("01 02 10 04");
    ASSERT_TRUE(Send(data));
    ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(Hex("02 01 04 10")), {}, {DLE}}}));
    EXPECT_EQ(WaitTx().Status, csReady);
    EXPECT_EQ(ToHex(data), ToHex(Hex("02 01 04 10")));
}

TEST_F(Procedure3964, NoDleAfterStxRepeatsStartThenFails) {
    for (int retries : {6, 2}) {
        SCOPED_TRACE(retries);
        port.SetRetryStart(static_cast<std::uint16_t>(retries));
        Open();
        Bytes data = Hex("41");
        auto start = Clock::now();
        ASSERT_TRUE(Send(data));
        for (int i = 0; i < retries; ++i) {
            ASSERT_TRUE(line.Expect({STX})) << "STX " << i + 1;
        }
        TReqBuf tx = WaitTx();
        auto took = Clock::now() - start;
        EXPECT_EQ(tx.Status, csTimeOut);
        EXPECT_EQ(tx.Error, kErrTxNoStart);
        EXPECT_TRUE(line.Silent(milliseconds{150}));
        // The attempts are one acknowledgement delay apart.
        EXPECT_GE(took, kQuitt * retries);
        port.CloseComPort();
    }
}

TEST_F(Procedure3964, NakCountsAgainstStartAttempts) {
    Open();
    // NAK after STX, then after the block: both restart with STX after the character delay;
    // the third attempt is accepted.
    Bytes data = Hex("41 42");
    ASSERT_TRUE(Send(data));
    auto t0 = Clock::now();
    ASSERT_TRUE(line.Run({{{STX}, {}, {NAK}}}));
    ASSERT_TRUE(line.Expect({STX}));
    EXPECT_GE(Clock::now() - t0, kChar);
    ASSERT_TRUE(line.Run(
        {{{}, {}, {DLE}}, {Body(data), {}, {NAK}}, {{STX}, {}, {DLE}}, {Body(data), {}, {DLE}}}));
    TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csReady);
    EXPECT_EQ(tx.Error, 0);

    // Refused every time: six attempts, then 34.
    ASSERT_TRUE(Send(data));
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(line.Run({{{STX}, {}, {NAK}}})) << "attempt " << i + 1;
    }
    tx = WaitTx();
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxNoStartNak);
    EXPECT_TRUE(line.Silent(milliseconds{150}));
}

TEST_F(Procedure3964, NoClosingDleSendsTheBlockThreeTimes) {
    Open();
    Bytes data = Hex("10 20");
    ASSERT_TRUE(Send(data));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(data), {}, {}}})) << "round " << i + 1;
    }
    TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxNoAck);
    EXPECT_TRUE(line.Silent(milliseconds{150}));
}

TEST_F(Procedure3964, SetTxBufferRefusedWhileBusy) {
    Open();
    Bytes first = Hex("01");
    Bytes second = Hex("02");
    ASSERT_TRUE(Send(first));
    ASSERT_TRUE(line.Expect({STX}));
    port.TxCom().Reset();
    EXPECT_FALSE(Send(second));
    EXPECT_TRUE(port.TxCom().IsSet());
    EXPECT_EQ(port.TxBuffer().Status, csWrite); // the first request goes on
    port.TxCom().Reset();
    ASSERT_TRUE(line.Run({{{}, {}, {DLE}}, {Body(first), {}, {DLE}}}));
    EXPECT_EQ(WaitTx().Status, csReady);
}

TEST_F(Procedure3964, OpeningAgainWhileOpenStartsAfresh) {
    Open();
    Bytes data = Hex("01");
    ASSERT_TRUE(Send(data));
    ASSERT_TRUE(line.Expect({STX}));
    Open("Com1:9600,8,n,1"); // the request under way is stopped
    EXPECT_EQ(port.TxBuffer().Status, csFree);
    ASSERT_TRUE(Send(data));
    ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(data), {}, {DLE}}}));
    EXPECT_EQ(WaitTx().Status, csReady);
}

TEST_F(Procedure3964, NothingIsSentWhenTheDeviceCannotBeOpened) {
    port.SetDevicePath("/nonexistent/tty");
    EXPECT_EQ(port.OpenComPort("Com1:19200,8,e,1"), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ErrorCode(), ENOENT);
    Bytes data = Hex("01");
    EXPECT_FALSE(Send(data));
}

// --- receiving --------------------------------------------------------------------------

TEST_F(Procedure3964, ReceivesBlocks) {
    Open();
    // Check characters 0x10, 0x02 and 0x15 are not doubled and not mistaken for control
    // characters; DLE in the data arrives single; ETB and a lone ETX are data.
    const char* payloads[] = {"41 42", "11", "06", "10 17 03 44", "00"};
    for (const char* p : payloads) {
        SCOPED_TRACE(p);
        Bytes data = Hex(p);
        ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, Body(data)}, {{DLE}, {}, {}}}));
        TReqBuf r = WaitRx();
        EXPECT_EQ(r.Status, csDeny);
        EXPECT_EQ(r.Error, 0);
        EXPECT_EQ(ToHex(Received(r)), ToHex(data));
        port.SetRxBufferFree();
    }
}

// A block trickling in byte by byte: a doubled DLE, DLE ETX and the check character each
// split across reads.
TEST_F(Procedure3964, ReceivesABlockSplitAcrossReads) {
    Open();
    Bytes data = Hex("10 10 41 10 03");
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, {}}}));
    for (std::uint8_t b : Body(data)) {
        line.Send({b});
        std::this_thread::sleep_for(milliseconds{5});
    }
    ASSERT_TRUE(line.Expect({DLE}));
    TReqBuf r = WaitRx();
    EXPECT_EQ(r.Status, csDeny);
    EXPECT_EQ(ToHex(Received(r)), ToHex(data));
}

TEST_F(Procedure3964, BadBlockCheckIsRefusedUntilRetriesAreSpent) {
    Open();
    Bytes data = Hex("41 42 43");
    Bytes bad = Body(data);
    bad.back() ^= 0x01;
    // Five refused blocks, the sixth is good: accepted.
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, bad}}));
    for (int i = 1; i < 5; ++i) {
        ASSERT_TRUE(line.Run({{{NAK}, {}, {STX}}, {{DLE}, {}, bad}})) << i;
    }
    ASSERT_TRUE(line.Run({{{NAK}, {}, {STX}}, {{DLE}, {}, Body(data)}, {{DLE}, {}, {}}}));
    TReqBuf r = WaitRx();
    EXPECT_EQ(r.Status, csDeny);
    EXPECT_EQ(ToHex(Received(r)), ToHex(data));

    // Six bad blocks since the buffer was freed: the sixth is refused and reported.
    port.SetRxBufferFree();
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, bad}}));
    for (int i = 1; i < 6; ++i) {
        ASSERT_TRUE(line.Run({{{NAK}, {}, {STX}}, {{DLE}, {}, bad}})) << i;
    }
    ASSERT_TRUE(line.Expect({NAK}));
    r = WaitRx();
    EXPECT_EQ(r.Status, csError);
    EXPECT_EQ(r.Error, kErrRxCheck);
}

TEST_F(Procedure3964, ReceiveTimeOutsAndOverflow) {
    Open();
    // Character delay exceeded inside a block.
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, Hex("41 42")}}));
    TReqBuf r = WaitRx();
    EXPECT_EQ(r.Status, csTimeOut);
    EXPECT_EQ(r.Error, kErrRxCharTimeout);
    // Until the buffer is freed every attempt of the partner is refused.
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{NAK}, {}, {}}}));

    // A refused block that is never repeated.
    port.SetRxBufferFree();
    Bytes bad = Body(Hex("41"));
    bad.back() ^= 0x40;
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, bad}, {{NAK}, {}, {}}}));
    r = WaitRx();
    EXPECT_EQ(r.Status, csTimeOut);
    EXPECT_EQ(r.Error, kErrRxBlockTimeout);

    // More bytes than the buffer holds: the block is acknowledged, the rest dropped.
    port.SetRxBuffer(rx, 4);
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, Body(Hex("01 02 03 04 05 06"))}}));
    ASSERT_TRUE(line.Expect({DLE}));
    r = WaitRx();
    EXPECT_EQ(r.Status, csError);
    EXPECT_EQ(r.Error, kErrRxOverflow);
    EXPECT_EQ(ToHex(Received(r)), ToHex(Hex("01 02 03 04")));
}

TEST_F(Procedure3964, LoneDleInsideABlockEndsInTheCharacterDelayError) {
    Open();
    line.Send({STX});
    ASSERT_TRUE(line.Expect({DLE}));
    // 'A' DLE 'B': the DLE stays remembered, so the closing DLE ETX reads as data.
    Bytes body = {'A', DLE, 'B', DLE, ETX};
    std::uint8_t bcc = 0;
    for (std::uint8_t b : body) {
        bcc ^= b;
    }
    body.push_back(bcc);
    line.Send(body);
    TReqBuf r = WaitRx();
    EXPECT_EQ(r.Status, csTimeOut);
    EXPECT_EQ(r.Error, kErrRxCharTimeout);
}

TEST_F(Procedure3964, StrayCharactersWhileIdle) {
    Open();
    line.Send({NAK});
    EXPECT_TRUE(line.Silent(milliseconds{150})); // a NAK is never answered
    line.Send({0x41});
    EXPECT_TRUE(line.Expect({NAK}));
    line.Send({DLE});
    EXPECT_TRUE(line.Expect({NAK}));

    // No receive buffer: nothing is taken in.
    port.SetRxBuffer(rx, 0);
    EXPECT_EQ(port.RxState(), csDeny);
    EXPECT_EQ(port.RxBuffer().Status, csDeny);
    line.Send({STX});
    EXPECT_TRUE(line.Expect({NAK}));
    EXPECT_FALSE(port.RxCom().WaitFor(milliseconds{100}));
}

// --- start conflicts ----------------------------------------------------------------------

TEST_F(Procedure3964, StartConflictLowPriorityReceivesFirst) {
    for (bool onRetry : {false, true}) {
        SCOPED_TRACE(onRetry ? "on a retry" : "on the first try");
        port.SetPriority(prLow);
        Open();
        Bytes mine = Hex("01 02");
        Bytes theirs = Hex("A1 A2 A3");
        ASSERT_TRUE(Send(mine));
        if (onRetry) {
            ASSERT_TRUE(line.Run({{{STX}, {}, {NAK}}}));
        }
        // Both started: the partner's STX is not answered, its repetition is.
        ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
        ASSERT_TRUE(line.Silent(milliseconds{50}));
        line.Send({STX});
        ASSERT_TRUE(line.Run({{{DLE}, {}, Body(theirs)}, {{DLE}, {}, {}}}));
        // Then this side starts its own block again.
        ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(mine), {}, {DLE}}}));
        EXPECT_EQ(WaitTx().Status, csReady);
        TReqBuf r = WaitRx();
        EXPECT_EQ(r.Status, csDeny);
        EXPECT_EQ(ToHex(Received(r)), ToHex(theirs));
        port.CloseComPort();
    }
}

TEST_F(Procedure3964, LostConflictEndsWhenThePartnerNeverRepeats) {
    port.SetPriority(prLow);
    port.SetRetryStart(3);
    Open();
    Bytes mine = Hex("01 02");
    ASSERT_TRUE(Send(mine));
    auto t0 = Clock::now();
    ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
    TReqBuf tx = WaitTx();
    EXPECT_GE(Clock::now() - t0, kQuitt * 3);
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxNoStartNak);
    EXPECT_TRUE(line.Silent(milliseconds{100})); // the partner's STX was never answered
}

TEST_F(Procedure3964, StartConflictHighPriorityInsists) {
    for (bool onRetry : {false, true}) {
        SCOPED_TRACE(onRetry ? "on a retry" : "on the first try");
        port.SetPriority(prHigh);
        Open();
        Bytes mine = Hex("01 02");
        ASSERT_TRUE(Send(mine));
        if (onRetry) {
            ASSERT_TRUE(line.Run({{{STX}, {}, {NAK}}}));
        }
        auto t0 = Clock::now();
        // The partner's STX is not answered with DLE: STX is repeated after the character
        // delay instead.
        ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}, {{STX}, {}, {DLE}}, {Body(mine), {}, {DLE}}}));
        EXPECT_GE(Clock::now() - t0, kChar);
        TReqBuf tx = WaitTx();
        EXPECT_EQ(tx.Status, csReady);
        EXPECT_EQ(tx.Error, 0);
        port.CloseComPort();
    }
}

TEST_F(Procedure3964, PartnerWinningEveryConflictEndsTheRequestAfterItsStartAttempts) {
    port.SetPriority(prLow);
    port.SetRetryStart(3);
    Open();
    Bytes mine = Hex("01 02");
    ASSERT_TRUE(Send(mine));
    // Every STX of this side meets one of the partner's, whose block then goes in first:
    // the partner's blocks must not give the request fresh start attempts.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
        line.Send({STX});
        ASSERT_TRUE(line.Run({{{DLE}, {}, Body(Hex("A1 A2"))}, {{DLE}, {}, {}}}));
        WaitRx();
        port.SetRxBufferFree();
    }
    TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxNoStartNak);
    EXPECT_TRUE(line.Silent(milliseconds{100}));
}

// Whether a block came in before or after this side's request was accepted is noted when the
// reception completes: its user may look long after both, when the request's state no longer
// tells them apart.
TEST_F(Procedure3964, ReceptionsNoteTheAcceptedRequestsAtTheirEnd) {
    port.SetPriority(prLow);
    Open();
    const std::uint32_t before = port.AcceptedRequests();
    Bytes mine = Hex("01 02");
    ASSERT_TRUE(Send(mine));
    // The partner's block wins the start conflict; this side's block is accepted after it.
    ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
    line.Send({STX});
    ASSERT_TRUE(line.Run({{{DLE}, {}, Body(Hex("A1 A2"))},
                          {{DLE}, {}, {}},
                          {{STX}, {}, {DLE}},
                          {Body(mine), {}, {DLE}}}));
    EXPECT_EQ(WaitTx().Status, csReady);
    EXPECT_EQ(port.AcceptedRequests(), before + 1);
    // Looked at only now, the block still tells that it came in first.
    WaitRx();
    std::uint32_t mark = 0;
    TReqBuf r = port.RxBuffer(mark);
    EXPECT_EQ(r.Status, csDeny);
    EXPECT_EQ(ToHex(Received(r)), ToHex(Hex("A1 A2")));
    EXPECT_EQ(mark, before);

    // The answer that follows came after, and so does a reception that fails.
    port.SetRxBufferFree();
    line.Send({STX});
    ASSERT_TRUE(line.Run({{{DLE}, {}, Body(Hex("B1"))}, {{DLE}, {}, {}}}));
    WaitRx();
    r = port.RxBuffer(mark);
    EXPECT_EQ(ToHex(Received(r)), ToHex(Hex("B1")));
    EXPECT_EQ(mark, before + 1);
    port.SetRxBufferFree();
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, Hex("41 42")}}));
    WaitRx();
    r = port.RxBuffer(mark);
    EXPECT_EQ(r.Status, csTimeOut);
    EXPECT_EQ(r.Error, kErrRxCharTimeout);
    EXPECT_EQ(mark, before + 1);

    // A request the partner refuses is not counted.
    port.SetRetryStart(1);
    ASSERT_TRUE(Send(mine));
    ASSERT_TRUE(line.Run({{{STX}, {}, {NAK}}}));
    EXPECT_EQ(WaitTx().Status, csTimeOut);
    EXPECT_EQ(port.AcceptedRequests(), before + 1);
}

// The partner's block that won the start conflict waits in the receive buffer for its user,
// who may come late: until then the answer that follows the request is refused. Asked to,
// the port drops such a block as it completes, and the answer finds the buffer free.
TEST_F(Procedure3964, ConflictBlockDroppedOnlyWhenAsked) {
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "kept");
        port.SetPriority(prLow);
        port.SetDropConflictBlocks(drop);
        Open();
        Bytes mine = Hex("01 02");
        ASSERT_TRUE(Send(mine));
        ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
        line.Send({STX});
        // On the line both go alike: the block is acknowledged, the request starts again.
        ASSERT_TRUE(line.Run({{{DLE}, {}, Body(Hex("A1 A2"))},
                              {{DLE}, {}, {}},
                              {{STX}, {}, {DLE}},
                              {Body(mine), {}, {DLE}}}));
        EXPECT_EQ(WaitTx().Status, csReady);
        // The answer, with nobody looking at the receive buffer yet.
        line.Send({STX});
        if (drop) {
            EXPECT_FALSE(port.RxCom().IsSet());
            ASSERT_TRUE(line.Run({{{DLE}, {}, Body(Hex("B1"))}, {{DLE}, {}, {}}}));
            TReqBuf r = WaitRx();
            EXPECT_EQ(r.Status, csDeny);
            EXPECT_EQ(ToHex(Received(r)), ToHex(Hex("B1")));
        } else {
            ASSERT_TRUE(line.Expect({NAK}));
            TReqBuf r = WaitRx();
            EXPECT_EQ(ToHex(Received(r)), ToHex(Hex("A1 A2")));
        }
        port.CloseComPort();
    }
    // A block that wins a conflict but fails is still reported.
    port.SetDropConflictBlocks(true);
    Open();
    port.SetRxBuffer(rx, 1);
    Bytes mine = Hex("01 02");
    ASSERT_TRUE(Send(mine));
    ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
    line.Send({STX});
    ASSERT_TRUE(line.Run({{{DLE}, {}, Body(Hex("A1 A2"))}, {{DLE}, {}, {}}}));
    TReqBuf r = WaitRx();
    EXPECT_EQ(r.Status, csError);
    EXPECT_EQ(r.Error, kErrRxOverflow);
}

// --- the line ------------------------------------------------------------------------------

TEST_F(Procedure3964, LineSettingsReachTheLine) {
    Open("Com1:19200,8,n,2");
    EXPECT_EQ(line.Baudrate(), 19200u);
    EXPECT_TRUE(line.Settings().c_cflag & CSTOPB);
    EXPECT_EQ(line.Settings().c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    struct Case {
        const char* Settings;
        std::uint32_t Baud;
        bool TwoStop;
    };
    const Case cases[] = {
        {"Com1:38400,8,n,1", 38400, false},
        {"Com1:14400,8,n,1", 14400, false},    // no termios constant: set as a number
        {"Com1:115200,8,n,1.5", 115200, true}, // 1.5 cannot be set and opens as 2
        {"Com1:1200,8,n,1", 1200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Settings);
        EXPECT_EQ(port.ChangeBaudrate(c.Settings), 0);
        EXPECT_EQ(line.Baudrate(), c.Baud);
        EXPECT_EQ((line.Settings().c_cflag & CSTOPB) != 0, c.TwoStop);
    }
    // A refused string changes nothing on the line.
    EXPECT_EQ(port.ChangeBaudrate("Com1:19201,8,n,1"), kSettingsBaud);
    EXPECT_EQ(line.Baudrate(), 1200u);
    // Raw line: no echo, no translation of CR or NL.
    EXPECT_EQ(line.Settings().c_lflag & (ECHO | ICANON), 0u);
}

TEST_F(Procedure3964, ChangingTheEventMaskReopensTheLine) {
    Open();
    port.SetCommMask(CommMaskOf(evRXCHAR) | CommMaskOf(evCTS));
    ASSERT_TRUE(port.IsOpen()) << "errno " << port.ErrorCode();
    Bytes data = Hex("11 22");
    ASSERT_TRUE(Send(data));
    ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(data), {}, {DLE}}}));
    EXPECT_EQ(WaitTx().Status, csReady);
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, Body(data)}, {{DLE}, {}, {}}}));
    EXPECT_EQ(ToHex(Received(WaitRx())), ToHex(data));
}

TEST_F(Procedure3964, UnpluggedAdapterEndsTheRequestAndNothingHangs) {
    Open();
    Bytes data(100, 0x41);
    ASSERT_TRUE(Send(data));
    ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}}));
    line.Read(10);
    line.CloseMaster();
    TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csError);
    EXPECT_EQ(tx.Error, kErrTxLineLost);

    // A dead line costs no CPU, and closing is prompt.
    rusage a{}, b{};
    getrusage(RUSAGE_SELF, &a);
    std::this_thread::sleep_for(milliseconds{300});
    getrusage(RUSAGE_SELF, &b);
    auto cpu = [](const rusage& u) {
        return std::chrono::microseconds(u.ru_utime.tv_sec * 1000000 + u.ru_utime.tv_usec +
                                         u.ru_stime.tv_sec * 1000000 + u.ru_stime.tv_usec);
    };
    EXPECT_LT(cpu(b) - cpu(a), std::chrono::microseconds(30000));
    auto t0 = Clock::now();
    port.CloseComPort();
    EXPECT_LT(Clock::now() - t0, milliseconds{500});
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(Procedure3964, UnpluggedWhileReceivingEndsTheBlockAsLineLost) {
    Open();
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, Hex("41 42")}}));
    line.CloseMaster();
    TReqBuf r = WaitRx();
    EXPECT_EQ(r.Status, csError);
    EXPECT_EQ(r.Error, kErrRxLineLost);
}

TEST_F(Procedure3964, RequestAfterTheLineWasLostEndsAtOnce) {
    Open();
    line.CloseMaster();
    // The waiting receiver learns of it first.
    TReqBuf r = WaitRx();
    ASSERT_EQ(r.Error, kErrRxLineLost);
    Bytes data = Hex("11 22");
    ASSERT_TRUE(Send(data));
    TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csError);
    EXPECT_EQ(tx.Error, kErrTxLineLost);
}

TEST_F(Procedure3964, IdleOpenPortCostsNoCpu) {
    Open();
    rusage a{}, b{};
    getrusage(RUSAGE_SELF, &a);
    std::this_thread::sleep_for(milliseconds{500});
    getrusage(RUSAGE_SELF, &b);
    auto us = [](const rusage& u) {
        return u.ru_utime.tv_sec * 1000000L + u.ru_utime.tv_usec + u.ru_stime.tv_sec * 1000000L +
               u.ru_stime.tv_usec;
    };
    EXPECT_LT(us(b) - us(a), 20000L);
}

// With the time-outs as they are by default (character delay 220 ms, acknowledgement delay
// 550 ms), an exchange and a character time-out.
TEST(Procedure3964Defaults, ExchangeAndCharacterTimeOut) {
    LinePartner line;
    TComXprocess port;
    port.SetDevicePath(line.SlavePath());
    ASSERT_EQ(port.TimeOutChar(), 220);
    ASSERT_EQ(port.TimeOutQuitt(), 550);
    ASSERT_EQ(port.OpenComPort("Com2:9600,8,n,1"), 0);
    ASSERT_TRUE(port.IsOpen());
    std::uint8_t rx[16] = {};
    port.SetRxBuffer(rx, sizeof rx);
    Bytes data = Hex("31 32 33");
    ASSERT_TRUE(port.SetTxBuffer(data.data(), 3));
    // The partner takes its time, within the acknowledgement delay.
    ASSERT_TRUE(
        line.Run({{{0x02}, milliseconds{150}, {0x10}}, {Body(data), milliseconds{150}, {0x10}}}));
    ASSERT_TRUE(port.TxCom().WaitFor(milliseconds{2000}));
    EXPECT_EQ(port.TxBuffer().Status, csReady);

    ASSERT_TRUE(line.Run({{{}, {}, {0x02}}, {{0x10}, {}, Hex("41")}}));
    auto t0 = Clock::now();
    ASSERT_TRUE(port.RxCom().WaitFor(milliseconds{2000}));
    EXPECT_GE(Clock::now() - t0, milliseconds{220});
    EXPECT_EQ(port.RxBuffer().Error, kErrRxCharTimeout);
    port.CloseComPort();
}

} // namespace
} // namespace kvr4::test
