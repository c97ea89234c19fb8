// The port choice without a window: which ports the list holds after a probe, which one is
// chosen, what the list's hint says about ports that exist but cannot be used, and the key
// that stores the choice.

#include "shell/PortSelection.h"
#include "jobs/AuftragMonitor.h"
#include "language/TextLookup.h"
#include "shell/ShellFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvr4 {
namespace {

using test::Pty;
using test::ShellFixture;

class PortSelectionTest : public ShellFixture {
protected:
    // COM1 and COM3 usable, COM2 held by another program, COM4 a file that is no serial device.
    void SetUp() override {
        ShellFixture::SetUp();
        for (int i = 0; i < 3; ++i) {
            ptys_.push_back(std::make_unique<Pty>());
        }
        notSerial_ = root_ + "/plain-file";
        std::ofstream(notSerial_) << "x";
        held_ = ::open(ptys_[1]->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held_, 0);
        ASSERT_EQ(::flock(held_, LOCK_EX | LOCK_NB), 0);
    }
    void TearDown() override {
        if (held_ >= 0) {
            ::close(held_);
        }
        ShellFixture::TearDown();
    }
    void StartWith(const std::string& application) {
        Start("[Application]\nLanguage=E\n" + application + "[Ports]\nCOM1=" + ptys_[0]->path +
              "\nCOM2=" + ptys_[1]->path + "\nCOM3=" + ptys_[2]->path + "\nCOM4=" + notSerial_ +
              "\n");
    }
    TPortSelection Selection() {
        return TPortSelection([this] { return Ini(); });
    }
    std::string notSerial_;
    int held_ = -1;
};

// The port chosen before stays chosen while it is there; at start-up (none chosen before) the
// stored one; otherwise the first.
TEST_F(PortSelectionTest, ChoosesTheCurrentThenTheStoredThenTheFirstPort) {
    const struct Case {
        const char* stored; // "Communication" in the settings file ("": none)
        const char* current;
        const char* chosen;
    } cases[] = {
        {"", "", "COM1"},
        {"com3:19200,8,n,1", "", "COM3"},
        {"COM3:19200,8,e,1", "COM1", "COM1"},
        {"COM2:19200,8,e,1", "", "COM1"},     // stored, but held by another program
        {"COM3:19200,8,e,1", "COM2", "COM1"}, // chosen before, but gone since
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.current);
        Close_INI();
        Done_Language();
        StartWith(c.stored[0] != '\0' ? std::string("Communication=") + c.stored + "\n" : "");
        TPortSelection ports = Selection();
        ports.ReadStoredPort();
        ports.Probe(c.current);
        ASSERT_EQ(ports.Ports(), (std::vector<std::string>{"COM1", "COM3"}));
        ASSERT_GE(ports.ChosenIndex(), 0);
        EXPECT_EQ(ports.Ports()[static_cast<std::size_t>(ports.ChosenIndex())], c.chosen);
        // The stored value is left as it was; a missing one gets the default.
        EXPECT_EQ(Read("Application", "Communication"),
                  c.stored[0] != '\0' ? c.stored : "Com1:19200,8,e,1");
    }
}

// A port that exists but is held by another program is not in the list; its hint says so,
// naming the device. A file that is no serial device is simply not a port.
TEST_F(PortSelectionTest, TheHintNamesThePortsThatCannotBeUsedAndWhy) {
    StartWith("");
    TPortSelection ports = Selection();
    ports.ReadStoredPort();
    ports.Probe("");
    ASSERT_EQ(ports.Unusable().size(), 1u);
    EXPECT_EQ(ports.Unusable()[0].first, "COM2 = " + ptys_[1]->path);
    EXPECT_EQ(ports.Unusable()[0].second, PortFailure::Busy);
    const std::string hint = LanguageStr("ComSelect") + " (COM3 = " + ptys_[2]->path + ")";
    EXPECT_EQ(ports.ListHint("COM3"), hint);
    EXPECT_EQ(ports.ListToolTip("COM3"),
              hint + "\nCOM2 = " + ptys_[1]->path + ": " + PortFailureText(PortFailure::Busy));

    // Let go by the other program: usable again at the next probe.
    ::close(held_);
    held_ = -1;
    ports.Probe("COM3");
    EXPECT_EQ(ports.Ports(), (std::vector<std::string>{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(ports.ChosenIndex(), 2);
    EXPECT_TRUE(ports.Unusable().empty());
    EXPECT_EQ(ports.ListToolTip("COM3"), hint);
    EXPECT_TRUE(ports.HavePort());
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(PortSelectionTest, WithoutAPortTheUserIsToldSo) {
    Start("[Application]\nLanguage=E\n[Ports]\nCOM1=" + notSerial_ + "\nCOM2=" + root_ +
          "/none2\nCOM3=" + root_ + "/none3\nCOM4=" + root_ + "/none4\n");
    TPortSelection ports = Selection();
    ports.ReadStoredPort();
    ports.Probe("");
    EXPECT_TRUE(ports.Empty());
    EXPECT_EQ(ports.ChosenIndex(), -1);
    EXPECT_EQ(ports.ListHint(""), LanguageStr("NoPorts"));
    EXPECT_FALSE(ports.HavePort());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "NoPorts");
}

// The choice is stored with the line settings of the mode: even parity for RK512, none for
// DiruRurozev; without a mode the port alone.
TEST_F(PortSelectionTest, TheChoiceIsStoredWithTheModesLineSettings) {
    StartWith("");
    TPortSelection ports = Selection();
    const struct {
        std::optional<AdapterMode> mode;
        const char* stored;
    } cases[] = {{AdapterMode::Rk512, "COM3:19200,8,e,1"},
                 {AdapterMode::Ts, "COM3:19200,8,n,1"},
                 {std::nullopt, "COM3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ports.StoreChoice("COM3", c.mode);
        EXPECT_EQ(Read("Application", "Communication"), c.stored);
        ports.ReadStoredPort();
        EXPECT_EQ(ports.StoredPort(), "COM3");
    }
}

} // namespace
} // namespace kvr4
