#pragma once
// A scripted adapter on the master side of a pseudo-terminal: it accepts 3964R blocks and
// answers each with the block its script returns. Enough to drive the job engine through
// exchanges the simulator cannot be asked for (an accepted telegram that is never answered).

#include "testkit/Pty.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvr4::test {

using Bytes = std::vector<std::uint8_t>;

class PtyPartner {
public:
    // The script: the user bytes of a received block in, the answer block out (nothing:
    // stay silent after acknowledging it).
    using Script = std::function<std::optional<Bytes>(const Bytes&)>;

    explicit PtyPartner(Script script);
    ~PtyPartner();
    PtyPartner(const PtyPartner&) = delete;
    PtyPartner& operator=(const PtyPartner&) = delete;

    const std::string& SlavePath() const { return pty_.path; }
    // Blocks received so far (user bytes, DLE undoubled).
    std::vector<Bytes> Received();
    // Closes the master side: the program then sees its line go away.
    void Hangup();

private:
    void run();
    bool readByte(std::uint8_t& c, int timeoutMs);
    void write(const Bytes& b);
    bool receiveBlock(Bytes& block);
    void sendBlock(const Bytes& data);

    Script script_;
    test::Pty pty_; // the follower held open so the leader never sees a hang-up between jobs
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Bytes> received_;
    std::thread thread_;
};

} // namespace kvr4::test
