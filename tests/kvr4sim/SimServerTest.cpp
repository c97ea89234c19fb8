// The simulated adapter answering DiruRurozev and RK512 telegrams over a pseudo-terminal,
// its state file and its answer faults, driven in-process by a scripted client.
#include "kvr4sim/SimServer.h"
#include "PtyClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kvr4::sim {
namespace {

using simtest::Bytes;
using simtest::kDLE;
using simtest::kSTX;
using simtest::PtyClient;
using simtest::PtyPair;

constexpr int kWait = 600;

// DiruRurozev telegram: 03 command 00 length 00 data.
Bytes ts(std::uint8_t command, const Bytes& data = {}) {
    Bytes t{0x03, command, 0x00, static_cast<std::uint8_t>(data.size()), 0x00};
    t.insert(t.end(), data.begin(), data.end());
    return t;
}

void put(Bytes& b, std::size_t at, std::string_view s) {
    std::memcpy(b.data() + at, s.data(), s.size());
}

// Data parts as the program sends them (offsets count from the telegram start, so the
// data part starts at 5).
Bytes identData() {
    Bytes d(38, 0);
    put(d, 0, "RU/DUR");
    put(d, 7, "V05.00");
    put(d, 14, "V02.00");
    put(d, 21, "Kandorvell V5.0");
    return d;
}
Bytes modemData() {
    Bytes d(80, 0);
    d[1] = 7;                           // Repeats
    d[2] = 0x2C, d[3] = 0x01;           // RepeatTime 300
    put(d, 8, "AT&FE1L1M1Q0V1&C1S0=1"); // Init at 13
    put(d, 48, "ATX4DP1234567");        // DialOut at 53, 13 characters
    put(d, 68,
        "\xAB\xAB\xAB"
        "ATH"); // HangUp at 73: "+++ATH"
    return d;
}
Bytes serialData() {
    return {0x10, 0x27, 0x40, 0x1F, 0x02, 0x06, 24, 0x01};
}
Bytes busData() {
    return {0x27, 0x00, 0x9F, 0x01, 0x3C, 0x00, 0x90, 0x01, 0x14, 0x00, 0x00,
            0x05, 0x01, 0x07, 0x3F, 0x02, 0x01, 0x01, 0x03, 0x81, 0xFF, 0x00,
            0x01, 0x00, 0x0C, 0x00, 0x14, 0x00, 0x3C, 0x00, 0x00, 0x00};
}
Bytes loginData() {
    Bytes d(147, 0);
    const char* names[] = {"ADMIN", "USER1", "U2"};
    const Bytes passwords[] = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
                               {0, 0, 0, 0, 0, 0, 0, 0},
                               {0xFF, 0x00, 0x10, 0x10, 0x02, 0x03, 0x15, 0x17}};
    const char* ringbacks[] = {"0711123456", "", "0049301234567890123456789012345"};
    for (std::size_t k = 0; k < 3; ++k) {
        put(d, k * 49, names[k]);
        std::copy(passwords[k].begin(), passwords[k].end(),
                  d.begin() + static_cast<std::ptrdiff_t>(k * 49 + 9));
        put(d, k * 49 + 17, ringbacks[k]);
    }
    return d;
}

// RK512 request: 00 00 command 'D' db dw length(words) FF FF, then data.
Bytes rk(char command, std::uint8_t words, const Bytes& data = {}, std::uint8_t db = 0) {
    Bytes t{0x00, 0x00, static_cast<std::uint8_t>(command), 'D', db, 0x00, 0x00, words, 0xFF, 0xFF};
    t.insert(t.end(), data.begin(), data.end());
    return t;
}
Bytes rkImage() {
    // Marker words first, then AdrMPI 0x0010 (a DLE on the line) and more.
    return {0x12, 0x34, 0x56, 0x78, 0x00, 0x10, 0x00, 0x02, 0x00, 0x1F, 0x00,
            0xDC, 0x0B, 0xB8, 0x02, 0x26, 0x02, 0x26, 0x03, 0xE8, 0x03, 0xE8};
}

class SimServerFixture : public ::testing::Test {
protected:
    void start(AdapterMode mode, const std::vector<std::string>& faults = {}) {
        model_ = std::make_unique<AdapterModel>(mode);
        startWith(faults);
    }
    void startWith(const std::vector<std::string>& faults = {}) {
        for (const auto& f : faults) {
            std::string error;
            ASSERT_TRUE(plan_.add(f, error)) << error;
        }
        model_->setRkErrorNumber(0x21);
        settings_.timing.charMs = 60;
        settings_.timing.ackMs = 150;
        server_ = std::thread([this] {
            SimServer server(pty_.master, stop_, *model_, plan_, settings_);
            end_ = server.run();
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
    // Sends a request and returns the answer block (empty when none came).
    Bytes exchange(const Bytes& request) {
        if (!client_.sendBlockAccepted(request, kWait)) {
            ADD_FAILURE() << "request not accepted";
            return {};
        }
        const auto answer = client_.receiveBlock(kWait);
        EXPECT_TRUE(!answer.complete || answer.checkOk);
        return answer.data;
    }

    PtyPair pty_;
    PtyClient client_{pty_.slave};
    int stop_ = eventfd(0, EFD_CLOEXEC);
    FaultPlan plan_;
    ServeSettings settings_;
    std::unique_ptr<AdapterModel> model_;
    std::thread server_;
    std::atomic<SimServer::End> end_{SimServer::End::Failed};
};

TEST_F(SimServerFixture, IdentifiesItselfAsTheMpiAdapter) {
    start(AdapterMode::Ts);
    const Bytes request = ts(0, identData());
    ASSERT_EQ(request.size(), 43u);
    const Bytes answer = exchange(request);
    ASSERT_EQ(answer.size(), 43u);
    EXPECT_EQ(answer[0], 0x03);
    EXPECT_EQ(answer[1], 0x80);
    EXPECT_EQ(answer[3], 38);
    EXPECT_STREQ(reinterpret_cast<const char*>(answer.data() + 5), "TS/MPI");
}

// A write followed by a read of the same block gives back the data part as written,
// and the record holds the decoded values.
TEST_F(SimServerFixture, WritesAreReadBackPerBlock) {
    start(AdapterMode::Ts);
    struct Case {
        std::uint8_t write;
        std::uint8_t read;
        Bytes data;
    };
    const Case cases[] = {
        {3, 2, modemData()},
        {5, 4, serialData()},
        {7, 6, busData()},
        {9, 8, loginData()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.write));
        EXPECT_EQ(exchange(ts(c.write, c.data)), ts(c.write | 0x80));
        EXPECT_EQ(exchange(ts(c.read)), ts(c.read | 0x80, c.data));
    }
    stopServer();
    const TsParamSet& set = model_->record().Ts;
    EXPECT_EQ(+set.Repeats, 7);
    EXPECT_EQ(+set.RepeatTime, 300);
    EXPECT_STREQ(set.HangUp, "+++ATH");
    EXPECT_STREQ(set.DialOut, "ATX4DP1234567");
    EXPECT_EQ(+set.Baudrate, 115200u);
    EXPECT_EQ(+set.Parity, 24);
    EXPECT_EQ(+set.BusBaudrate, 19200u);
    EXPECT_EQ(+set.Address, 7);
    EXPECT_EQ(+set.HSA, 63);
    EXPECT_EQ(+set.SoftMode, 1);
    EXPECT_STREQ(set.LoginTable[0].Password, "0123456789ABCDEF");
    EXPECT_STREQ(set.LoginTable[2].Password, "FF00101002031517");
    EXPECT_STREQ(set.LoginTable[2].Ringback, "0049301234567890123456789012345");
}

TEST_F(SimServerFixture, DefaultsAnswerTheReadsOfANewAdapter) {
    start(AdapterMode::Ts);
    const Bytes modem = exchange(ts(2));
    ASSERT_EQ(modem.size(), 85u);
    EXPECT_EQ(modem[6], 3);  // Repeats
    EXPECT_EQ(modem[7], 10); // RepeatTime
    EXPECT_EQ(Bytes(modem.begin() + 73, modem.begin() + 80),
              (Bytes{0xAB, 0xAB, 0xAB, 'A', 'T', 'H', 0}));
    const Bytes serial = exchange(ts(4));
    EXPECT_EQ(serial[10], 4); // 38400
    const Bytes bus = exchange(ts(6));
    EXPECT_EQ(bus[17], 2);    // 187500
    EXPECT_EQ(bus[19], 31);   // HSA
    EXPECT_EQ(bus[24], 0x80); // soft mode off
    const Bytes login = exchange(ts(8));
    EXPECT_STREQ(reinterpret_cast<const char*>(login.data() + 5), "ADMIN");
    EXPECT_EQ(Bytes(login.begin() + 14, login.begin() + 22), Bytes(8, 0)); // empty password
}

TEST_F(SimServerFixture, MalformedTelegramsGetNoAnswerAndChangeNothing) {
    start(AdapterMode::Ts);
    const ParamSetRecord before = model_->record();
    const Bytes bad[] = {
        {0x03, 0x02, 0x00},             // shorter than the frame
        {0x04, 0x02, 0x00, 0x00, 0x00}, // wrong start byte
        {0x03, 0x02, 0x00, 0x05, 0x00}, // length does not match
        ts(3, Bytes(10, 0x41)),         // modem write with too few data bytes
        ts(0x41),                       // unknown command
        rk('E', 11),                    // an RK512 fetch to a DiruRurozev adapter
    };
    for (const Bytes& t : bad) {
        ASSERT_TRUE(client_.sendBlockAccepted(t, kWait));
        EXPECT_FALSE(client_.receiveBlock(300).started);
    }
    EXPECT_EQ(exchange(ts(0, identData()))[1], 0x80); // still serving
    stopServer();
    EXPECT_EQ(std::memcmp(before.bytes(), model_->record().bytes(), sizeof before), 0);
}

TEST_F(SimServerFixture, LineNoiseNeitherCrashesNorBlocksTheAdapter) {
    start(AdapterMode::Ts);
    std::mt19937 random(12345);
    for (int chunk = 0; chunk < 64; ++chunk) {
        Bytes noise(64);
        for (auto& b : noise) {
            // Plenty of control characters, so that blocks start, break and end.
            const std::uint8_t pick = static_cast<std::uint8_t>(random());
            b = pick < 96 ? std::array<std::uint8_t, 4>{kSTX, kDLE, 0x03, 0x15}[pick % 4] : pick;
        }
        client_.send(noise);
    }
    // Whatever the noise started ends within the adapter's time-outs; then it serves.
    client_.readUntilQuiet(400);
    EXPECT_EQ(exchange(ts(0, identData()))[1], 0x80);
    // A block longer than any telegram is refused, not stored.
    client_.sendByte(kSTX);
    ASSERT_EQ(client_.readByte(kWait), kDLE);
    client_.send(simtest::frame(Bytes(1500, 0x41)));
    EXPECT_EQ(client_.readByte(kWait), simtest::kNAK);
    EXPECT_EQ(exchange(ts(4))[1], 0x84);
}

TEST_F(SimServerFixture, Rk512SendThenFetchReturnsTheImage) {
    start(AdapterMode::Rk512);
    const Bytes image = rkImage();
    EXPECT_EQ(exchange(rk('A', 11, image)), (Bytes{0, 0, 0, 0}));
    Bytes expected{0, 0, 0, 0};
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(exchange(rk('E', 11)), expected);
    stopServer();
    // Big-endian on the line, little-endian in the record.
    EXPECT_EQ(+model_->record().Rk.RkMarker[0], 0x1234);
    EXPECT_EQ(+model_->record().Rk.AdrMPI, 0x0010);
    EXPECT_EQ(+model_->record().Rk.TimeEnd, 3000);
}

// keep-old acknowledges every write like a good adapter and keeps its set; store-wrong keeps
// the set written but one field of it.
class StoreFaultTest : public SimServerFixture {
protected:
    void check(AdapterMode mode, const std::string& fault) {
        // Taken before the server thread starts: the thread owns the model while it runs.
        model_ = std::make_unique<AdapterModel>(mode);
        const ParamSetRecord before = model_->record();
        startWith({fault});
        if (mode == AdapterMode::Ts) {
            for (const auto& [write, data] : {std::pair<std::uint8_t, Bytes>{3, modemData()},
                                              {5, serialData()},
                                              {7, busData()},
                                              {9, loginData()}}) {
                EXPECT_EQ(exchange(ts(write, data)), ts(write | 0x80));
            }
        } else {
            EXPECT_EQ(exchange(rk('A', 11, rkImage())), (Bytes{0, 0, 0, 0}));
        }
        stopServer();
        const ParamSetRecord& after = model_->record();
        if (fault == "keep-old") {
            EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
        } else if (mode == AdapterMode::Ts) {
            EXPECT_EQ(+after.Ts.Repeats, 8) << "7 written, one more stored";
            EXPECT_EQ(+after.Ts.RepeatTime, 300) << "the rest as written";
            EXPECT_EQ(+after.Ts.HSA, 63);
        } else {
            EXPECT_EQ(+after.Rk.AdrMPI, 0x0010) << "the rest as written";
            EXPECT_EQ(+after.Rk.TimeAnswer, 1000 + 100);
        }
    }
};

TEST_F(StoreFaultTest, KeepOldDiruRurozev) {
    check(AdapterMode::Ts, "keep-old");
}
TEST_F(StoreFaultTest, StoreWrongDiruRurozev) {
    check(AdapterMode::Ts, "store-wrong");
}
TEST_F(StoreFaultTest, KeepOldRk512) {
    check(AdapterMode::Rk512, "keep-old");
}
TEST_F(StoreFaultTest, StoreWrongRk512) {
    check(AdapterMode::Rk512, "store-wrong");
}

TEST_F(SimServerFixture, Rk512RequestsOutsideTheImageAreRefused) {
    start(AdapterMode::Rk512);
    struct Case {
        Bytes request;
        std::uint8_t error;
    };
    const Case cases[] = {
        {rk('E', 12), 0x0A},               // more words than the image holds
        {rk('E', 11, {}, 1), 0x0A},        // another data block
        {rk('A', 11, Bytes(20, 0)), 0x0C}, // fewer data bytes than announced
        {rk('X', 1), 0x0C},                // unknown command
        {ts(0, identData()), 0x0C},        // a DiruRurozev telegram to an RK512 adapter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exchange(c.request), (Bytes{0, 0, 0, c.error}));
    }
    EXPECT_EQ(exchange(rk('E', 11)).size(), 26u);
}

// Each answer fault shows in the answer and stops after its count.
TEST_F(SimServerFixture, DiruRurozevAnswerFaultsStopAfterTheirCount) {
    start(AdapterMode::Ts, {"wrong-ident:1", "other-cmd:1@1", "unknown-cmd:1@2", "no-bit7:1@3"});
    auto ident = [&] { return exchange(ts(0, identData())); };
    Bytes a = ident();
    EXPECT_EQ(a[1], 0x80);
    EXPECT_STREQ(reinterpret_cast<const char*>(a.data() + 5), "TS/DP");
    EXPECT_EQ(ident()[1], 0x82); // the answer of a modem read
    EXPECT_EQ(ident()[1], 0xFF);
    EXPECT_EQ(ident()[1], 0x00);
    a = ident();
    EXPECT_EQ(a[1], 0x80);
    EXPECT_STREQ(reinterpret_cast<const char*>(a.data() + 5), "TS/MPI");
}

TEST_F(SimServerFixture, NoAnswerAcknowledgesButStaysSilentOnce) {
    start(AdapterMode::Ts, {"no-answer:1"});
    ASSERT_TRUE(client_.sendBlockAccepted(ts(2), kWait));
    EXPECT_FALSE(client_.receiveBlock(400).started);
    EXPECT_EQ(exchange(ts(2))[1], 0x82);
}

TEST_F(SimServerFixture, Rk512ReactionFaultsStopAfterTheirCount) {
    start(AdapterMode::Rk512, {"rk-error:1", "rk-length:1"});
    // rk-error refuses the send, which must then leave the image alone.
    EXPECT_EQ(exchange(rk('A', 11, rkImage())), (Bytes{0, 0, 0, 0x21}));
    EXPECT_EQ(exchange(rk('E', 11)).size(), 4u + 20u); // one word short
    EXPECT_EQ(exchange(rk('E', 11)).size(), 4u + 22u);
    stopServer();
    EXPECT_EQ(+model_->record().Rk.AdrMPI, 5);
}

TEST_F(SimServerFixture, Rk512StartConflictIsResolvedAndTheRequestRepeated) {
    start(AdapterMode::Rk512, {"conflict:1"});
    client_.sendByte(kSTX);
    ASSERT_EQ(client_.readByte(kWait), kSTX);
    // The low-priority program yields; the adapter repeats its STX and sends its own
    // telegram, a send of one word.
    const auto theirs = client_.receiveBlock(kWait);
    ASSERT_TRUE(theirs.checkOk);
    EXPECT_EQ(Bytes(theirs.data.begin(), theirs.data.begin() + 4), (Bytes{0, 0, 'A', 'D'}));
    // The program's reaction to it gets no answer; its own request then goes through.
    ASSERT_TRUE(client_.sendBlockAccepted({0, 0, 0, 0}, kWait));
    EXPECT_EQ(exchange(rk('E', 11)).size(), 26u);
}

TEST_F(SimServerFixture, DiruRurozevStartConflictBringsANoticeFirst) {
    start(AdapterMode::Ts, {"conflict:1"});
    client_.sendByte(kSTX);
    ASSERT_EQ(client_.readByte(kWait), kSTX);
    // A notice of the adapter's own: no answer bit, so no answer to anything.
    EXPECT_EQ(client_.receiveBlock(kWait).data, ts(0x7F));
    EXPECT_EQ(exchange(ts(0, identData()))[1], 0x80);
}

TEST_F(SimServerFixture, AnswerDelayHoldsBackTheAnswer) {
    settings_.answerDelayMs = 250;
    start(AdapterMode::Ts);
    ASSERT_TRUE(client_.sendBlockAccepted(ts(4), kWait));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(client_.readByte(kWait), kSTX);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(240));
}

TEST_F(SimServerFixture, HangUpClosesTheLineInTheMiddleOfAJob) {
    start(AdapterMode::Ts, {"hangup@1"});
    EXPECT_EQ(exchange(ts(0, identData()))[1], 0x80);
    ASSERT_TRUE(client_.sendBlockAccepted(ts(2), kWait)); // acknowledged, then the line goes
    server_.join();
    EXPECT_EQ(end_.load(), SimServer::End::HungUp);
}

TEST_F(SimServerFixture, ServesTheNextPartnerAfterTheLineWasClosed) {
    start(AdapterMode::Ts);
    EXPECT_EQ(exchange(ts(0, identData()))[1], 0x80);
    // The program closes the port between two jobs and opens it again.
    pty_.closeSlave();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int again = ::open(pty_.slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(again, 0);
    PtyClient client(again);
    ASSERT_TRUE(client.sendBlockAccepted(ts(4), kWait));
    EXPECT_EQ(client.receiveBlock(kWait).data[1], 0x84);
    ::close(again);
}

TEST(SimLinePacing, CharacterTimeFollowsTheLineSettings) {
    struct Case {
        speed_t speed;
        tcflag_t extra;
        int charBits;
        double micros;
    };
    const Case cases[] = {
        {B2400, 0, 0, 10 / 2400.0 * 1e6},        // 8 data bits, 1 stop bit
        {B19200, CSTOPB, 0, 11 / 19200.0 * 1e6}, // 2 stop bits
        {B38400, 0, 11, 11 / 38400.0 * 1e6},     // parity a pty cannot keep, given
    };
    for (const Case& c : cases) {
        PtyPair pty;
        termios tio{};
        ASSERT_EQ(tcgetattr(pty.slave, &tio), 0);
        cfsetspeed(&tio, c.speed);
        tio.c_cflag |= c.extra;
        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &tio), 0);
        SimLine line(pty.master, -1);
        line.setCharBits(c.charBits);
        EXPECT_NEAR(line.charMicros(), c.micros, 0.5);
    }
}

TEST_F(SimServerFixture, PacingTakesTheLineTimeOfTheAnswer) {
    // 2400 baud, 12 bits a character: 5 ms a byte.
    termios tio{};
    ASSERT_EQ(tcgetattr(pty_.slave, &tio), 0);
    cfsetspeed(&tio, B2400);
    ASSERT_EQ(tcsetattr(pty_.slave, TCSANOW, &tio), 0);
    settings_.pace = true;
    settings_.charBits = 12;
    start(AdapterMode::Rk512);
    ASSERT_TRUE(client_.sendBlockAccepted(rk('E', 11), kWait));
    const auto t0 = std::chrono::steady_clock::now();
    const auto answer = client_.receiveBlock(kWait);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(answer.checkOk);
    // STX, then the body after our DLE: every byte one character time.
    const double bytes = 1.0 + static_cast<double>(answer.wire.size());
    EXPECT_GE(std::chrono::duration<double>(took).count(), bytes * 12.0 / 2400.0 * 0.95);
}

// --- state file ----------------------------------------------------------------------

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kvr4sim-state-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static Bytes read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::filesystem::path dir_;
};

TEST_F(StateFileTest, WritesSurviveARestartThroughTheParameterFile) {
    const std::string file = path("adapter.skf");
    FaultPlan plan;
    std::string error;
    {
        AdapterModel model(AdapterMode::Ts);
        ASSERT_TRUE(model.useStateFile(file, AdapterMode::Ts, error)) << error;
        const Bytes created = read(file);
        ASSERT_EQ(created.size(), 295u); // made at once, with the defaults
        EXPECT_EQ(Bytes(created.begin(), created.begin() + 8),
                  (Bytes{'4', 'R', 'V', 'C', 0x27, 0x01, 0x10, 0x02}));
        const auto a = model.answer(ts(9, loginData()), plan);
        EXPECT_TRUE(a.saveError.empty()) << a.saveError;
    }
    const Bytes saved = read(file);
    ASSERT_EQ(saved.size(), 295u);
    EXPECT_EQ(saved[12], 2); // AdapterMode DiruRurozev
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + 121 + 58 + 9)),
              "0000000000000000");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + 121 + 9)),
              "0123456789ABCDEF");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp" + std::to_string(::getpid())));

    AdapterModel later(AdapterMode::Rk512);
    ASSERT_TRUE(later.useStateFile(file, std::nullopt, error)) << error;
    EXPECT_EQ(later.mode(), AdapterMode::Ts); // the file's mode
    EXPECT_EQ(later.answer(ts(8), plan).reply, ts(0x88, loginData()));
}

TEST_F(StateFileTest, UnusableFilesAreRefusedAndLeftAlone) {
    Bytes good(295, 0);
    put(good, 0, "4RVC");
    good[4] = 0x27, good[5] = 0x01, good[6] = 0x10, good[7] = 0x02, good[12] = 1;
    struct Case {
        const char* what;
        Bytes content;
        std::optional<AdapterMode> wanted;
        const char* message;
    };
    Bytes wrongMagic = good;
    wrongMagic[0] = 'X';
    Bytes wrongVersion = good;
    wrongVersion[6] = 0x11;
    Bytes noMode = good;
    noMode[12] = 7;
    const Case cases[] = {
        {"empty", {}, std::nullopt, "is empty"},
        {"magic", wrongMagic, std::nullopt, "no parameter file"},
        {"version", wrongVersion, std::nullopt, "unknown format version"},
        {"short", Bytes(good.begin(), good.begin() + 200), std::nullopt, "cut short"},
        {"mode", noMode, std::nullopt, "no adapter mode"},
        {"other mode", good, AdapterMode::Ts, "holds a rk512 set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("bad.skf");
        write(file, c.content);
        AdapterModel model(AdapterMode::Ts);
        std::string error;
        EXPECT_FALSE(model.useStateFile(file, c.wanted, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(read(file), c.content);
    }
    // The older RK512-only layout: 54 significant bytes, the rest of the record zero.
    Bytes old(good.begin(), good.begin() + 54);
    old[6] = 0x00;
    old[12] = 0;
    old[36] = 9;
    write(path("old.skf"), old);
    AdapterModel model(AdapterMode::Ts);
    std::string error;
    ASSERT_TRUE(model.useStateFile(path("old.skf"), std::nullopt, error)) << error;
    EXPECT_EQ(model.mode(), AdapterMode::Rk512);
    EXPECT_EQ(+model.record().Rk.AdrMPI, 9);
}

TEST_F(StateFileTest, AnUnwritableStateFileIsReportedAtStart) {
    AdapterModel model(AdapterMode::Ts);
    std::string error;
    EXPECT_FALSE(model.useStateFile(path("missing-dir/adapter.skf"), AdapterMode::Ts, error));
    EXPECT_NE(error.find("missing-dir"), std::string::npos) << error;
}

} // namespace
} // namespace kvr4::sim
