// 3964R blocks carrying RK512 telegrams, against a scripted partner on a pseudo-terminal.
#include "PortFixture.h"

namespace kvr4::test {
namespace {

class Rk512 : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        port.SetProtocol(fcRK512);
    }

    // This side's request goes out and is acknowledged.
    ::testing::AssertionResult RequestAccepted(const Bytes& request) {
        return line.Run({{{STX}, {}, {DLE}}, {Body(request), {}, {DLE}}});
    }
    // The partner sends a block and expects `answer` to it.
    ::testing::AssertionResult PartnerBlock(const Bytes& data, std::uint8_t answer) {
        return line.Run({{{}, {}, {STX}}, {{DLE}, {}, Body(data)}, {{answer}, {}, {}}});
    }
};

const Bytes kFetch = Hex("00 00 45 44 0A 00 00 0B FF FF");

Bytes Reaction(std::uint8_t error, std::size_t dataLength) {
    Bytes r = {0x00, 0x00, 0x00, error};
    for (std::size_t i = 0; i < dataLength; ++i) {
        r.push_back(static_cast<std::uint8_t>(0x0E + i)); // includes 0x10
    }
    return r;
}

TEST_F(Rk512, ReactionTelegramsFillTheFetchBuffer) {
    struct Case {
        const char* Name;
        std::uint8_t ReactionError;
        std::size_t Data;
        int FetchLength;
        eComStatus Status;
        int Error;
        int Count;
    };
    const Case cases[] = {
        {"22 data bytes", 0, 22, 64, csReady, 0, 22},
        {"exactly the fetch buffer", 0, 22, 22, csReady, 0, 22},
        {"error number 5", 5, 0, 64, csError, 5, 0},
        {"too long for the fetch buffer", 0, 22, 21, csError, kErrFetchOverflow, 0},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::fill(std::begin(fetch), std::end(fetch), 0);
        port.SetRxFetch(fetch, c.FetchLength);
        Bytes request = kFetch;
        ASSERT_TRUE(Send(request));
        ASSERT_TRUE(RequestAccepted(kFetch));
        Bytes reaction = Reaction(c.ReactionError, c.Data);
        ASSERT_TRUE(PartnerBlock(reaction, DLE));
        TReqBuf tx = WaitTx();
        EXPECT_EQ(tx.Status, csReady); // the request ends well whatever the reaction says
        EXPECT_EQ(tx.Error, 0);
        TReqBuf f = port.FetchBuffer();
        EXPECT_EQ(f.Status, c.Status);
        EXPECT_EQ(f.Error, c.Error);
        EXPECT_EQ(f.Count, c.Count);
        if (c.Status == csReady) {
            EXPECT_EQ(ToHex(Bytes(fetch, fetch + c.Count)),
                      ToHex(Bytes(reaction.begin() + 4, reaction.end())));
        }
        // A reaction is not a block for the receive buffer.
        EXPECT_EQ(port.RxBuffer().Status, csFree);
        EXPECT_FALSE(port.RxCom().IsSet());
    }
}

TEST_F(Rk512, NoReactionInTimeFails) {
    Open();
    Bytes request = kFetch;
    ASSERT_TRUE(Send(request));
    ASSERT_TRUE(RequestAccepted(kFetch));
    TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxNoReaction);
}

TEST_F(Rk512, ReactionWithBadCheckIsRepeated) {
    Open();
    Bytes request = kFetch;
    ASSERT_TRUE(Send(request));
    ASSERT_TRUE(RequestAccepted(kFetch));
    Bytes bad = Body(Reaction(0, 4));
    bad.back() ^= 0x20;
    ASSERT_TRUE(line.Run({{{}, {}, {STX}}, {{DLE}, {}, bad}, {{NAK}, {}, {}}}));
    ASSERT_TRUE(PartnerBlock(Reaction(0, 4), DLE));
    EXPECT_EQ(WaitTx().Status, csReady);
    EXPECT_EQ(port.FetchBuffer().Count, 4);
}

// The partner still answers an earlier, abandoned request: its late reaction meets this
// side's STX. It restarts the suspended request like any other block, and it is no answer.
TEST_F(Rk512, LateReactionIsTakenButAnswersNothing) {
    port.SetPriority(prLow);
    Open();
    Bytes request = kFetch;
    ASSERT_TRUE(Send(request));
    ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
    ASSERT_TRUE(PartnerBlock(Reaction(0, 22), DLE));
    ASSERT_TRUE(RequestAccepted(kFetch));
    EXPECT_FALSE(port.TxCom().WaitFor(milliseconds{50})) << "the late reaction ended it";
    ASSERT_TRUE(PartnerBlock(Reaction(0, 4), DLE));
    TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csReady);
    EXPECT_EQ(tx.Error, 0);
    EXPECT_EQ(port.FetchBuffer().Count, 4);

    // With no request under way a reaction is acknowledged and changes nothing.
    ASSERT_TRUE(PartnerBlock(Reaction(7, 22), DLE));
    EXPECT_FALSE(port.TxCom().WaitFor(milliseconds{50}));
    EXPECT_EQ(port.FetchBuffer().Status, csReady);
    EXPECT_EQ(port.FetchBuffer().Count, 4);
    EXPECT_FALSE(port.RxCom().IsSet());
}

// An RK512 request counts as accepted at its closing DLE, before its reaction: the partner's
// own telegram that won the start conflict is noted as having come in before.
TEST_F(Rk512, PartnerTelegramInAStartConflictCameBeforeTheAcceptance) {
    port.SetPriority(prLow);
    Open();
    const std::uint32_t before = port.AcceptedRequests();
    Bytes request = kFetch;
    ASSERT_TRUE(Send(request));
    ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
    ASSERT_TRUE(PartnerBlock(Hex("00 00 41 44 00 00 00 01 FF FF 12 34"), DLE));
    ASSERT_TRUE(RequestAccepted(kFetch));
    EXPECT_FALSE(port.TxCom().WaitFor(milliseconds{50})) << "ended before its reaction";
    EXPECT_EQ(port.AcceptedRequests(), before + 1);
    // Looked at only now, the partner's telegram still tells that it came in first.
    std::uint32_t mark = 0;
    TReqBuf r = port.RxBuffer(mark);
    EXPECT_EQ(r.Status, csReady);
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(mark, before);
    // Its buffer freed, the reaction is taken and ends the request.
    port.SetRxBufferFree();
    ASSERT_TRUE(PartnerBlock(Reaction(0, 4), DLE));
    EXPECT_EQ(WaitTx().Status, csReady);
    EXPECT_EQ(port.FetchBuffer().Count, 4);
    EXPECT_EQ(port.AcceptedRequests(), before + 1);
}

// Asked to, the port drops the partner's telegram that won the start conflict as it
// completes: the reaction to the request, which may follow at once, finds the buffer free.
TEST_F(Rk512, PartnerTelegramInAStartConflictDroppedWhenAsked) {
    port.SetPriority(prLow);
    port.SetDropConflictBlocks(true);
    Open();
    Bytes request = kFetch;
    ASSERT_TRUE(Send(request));
    ASSERT_TRUE(line.Run({{{STX}, {}, {STX}}}));
    ASSERT_TRUE(PartnerBlock(Hex("00 00 41 44 00 00 00 01 FF FF 12 34"), DLE));
    ASSERT_TRUE(RequestAccepted(kFetch));
    ASSERT_TRUE(PartnerBlock(Reaction(0, 4), DLE));
    EXPECT_EQ(WaitTx().Status, csReady);
    EXPECT_EQ(port.FetchBuffer().Count, 4);
    EXPECT_FALSE(port.RxCom().IsSet());
    EXPECT_EQ(port.RxBuffer().Status, csFree);
}

TEST_F(Rk512, RequestLongerThanOneBlockIsRefused) {
    port.SetBlockSize(8);
    Open();
    Bytes request(19, 0x41); // 8 + 10 header bytes fit, 19 do not
    request[0] = request[1] = 0;
    ASSERT_TRUE(Send(request));
    TReqBuf tx = WaitTx();
    EXPECT_EQ(tx.Status, csError);
    EXPECT_EQ(tx.Error, kErrTxTooLong);
    EXPECT_TRUE(line.Silent(milliseconds{100}));
}

// Telegrams the partner sends on its own initiative (this side as the server): the
// announced length is in header bytes 7 and 8, in words for data type D.
TEST_F(Rk512, PartnerTelegramsAndTheirResults) {
    struct Case {
        const char* Name;
        const char* Block;
        eComStatus Status;
        int Error;
        int Count;
    };
    const Case cases[] = {
        {"complete", "00 00 41 44 0A 00 00 02 FF FF 01 02 10 04", csReady, 0, 4},
        {"more data than announced", "00 00 41 44 0A 00 00 01 FF FF 01 02 03 04", csError,
         kErrRxTooMuch, 4},
        {"ended inside the header", "00 00 41 44 0A 00", csError, kErrRxShortHeader, 0},
        {"ended before the fourth byte", "00 00 41", csError, kErrRxNoHeader, 0},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        port.SetRxBufferFree();
        ASSERT_TRUE(PartnerBlock(Hex(c.Block), DLE));
        TReqBuf r = WaitRx();
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(r.Count, c.Count);
        if (c.Status == csReady) {
            EXPECT_EQ(ToHex(Received(r)), ToHex(Hex("01 02 10 04")));
        }
        if (c.Count > 0) {
            // A whole telegram is answered with this side's reaction telegram.
            Bytes reaction = {0, 0, 0, static_cast<std::uint8_t>(c.Error)};
            ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(reaction), {}, {DLE}}}));
        }
        EXPECT_TRUE(line.Silent(milliseconds{100}));
    }
}

TEST_F(Rk512, PartnerTelegramInTwoBlocks) {
    Open();
    // 4 words announced, 2 in the first block: the second must follow as a continuation.
    ASSERT_TRUE(PartnerBlock(Hex("00 00 41 44 0A 00 00 04 FF FF 01 02 03 04"), DLE));
    EXPECT_FALSE(port.RxCom().WaitFor(milliseconds{20}));
    ASSERT_TRUE(PartnerBlock(Hex("FF 00 41 44 05 06 07 08"), DLE));
    TReqBuf r = WaitRx();
    EXPECT_EQ(r.Status, csReady);
    EXPECT_EQ(ToHex(Received(r)), ToHex(Hex("01 02 03 04 05 06 07 08")));
    ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(Hex("00 00 00 00")), {}, {DLE}}}));

    // A continuation that does not start with 0xFF.
    port.SetRxBufferFree();
    ASSERT_TRUE(PartnerBlock(Hex("00 00 41 44 0A 00 00 04 FF FF 01 02 03 04"), DLE));
    ASSERT_TRUE(PartnerBlock(Hex("00 00 41 44 0A 00 00 04 FF FF 05 06 07 08"), DLE));
    r = WaitRx();
    EXPECT_EQ(r.Status, csError);
    EXPECT_EQ(r.Error, kErrRxNoContinuation);
    ASSERT_TRUE(line.Run({{{STX}, {}, {DLE}}, {Body(Hex("00 00 00 10")), {}, {DLE}}}));

    // The continuation never comes.
    port.SetRxBufferFree();
    ASSERT_TRUE(PartnerBlock(Hex("00 00 41 44 0A 00 00 04 FF FF 01 02 03 04"), DLE));
    r = WaitRx();
    EXPECT_EQ(r.Status, csTimeOut);
    EXPECT_EQ(r.Error, kErrRxBlockTimeout);
}

} // namespace
} // namespace kvr4::test
