#pragma once
// A second start hands its command line to the running instance: the first instance listens
// on a local socket beside its instance lock; a later start connects, sends its arguments
// and ends. Only processes of the same user are listened to.

#include <QObject>

#include <string>
#include <vector>

class QSocketNotifier;

namespace kvr4 {

// The socket beside the lock file ("…/Application_KVR4par.lock" gives
// "…/Application_KVR4par.sock").
std::string HandOverSocketPath(const std::string& lockPath);

// The arguments as bytes on the wire: a header line, then each argument ended by a NUL.
std::string EncodeHandOver(const std::vector<std::string>& args);
// False for anything that is not such a message (wrong header, no final NUL).
bool DecodeHandOver(const std::string& message, std::vector<std::string>& args);

// For the second start: sends the arguments to the instance listening at `path`, trying to
// connect until `waitMs` have passed (the first instance may still be starting), and waits
// for its receipt. False when nobody took them.
bool HandOverToRunningInstance(const std::string& path, const std::vector<std::string>& args,
                               int waitMs);

// The first instance's end of it. Listen() must be called while the instance lock is held:
// a socket file left by an instance that was killed is replaced.
class THandOverServer : public QObject {
    Q_OBJECT
public:
    explicit THandOverServer(QObject* parent = nullptr);
    ~THandOverServer() override;

    bool Listen(const std::string& path);
    // Stops listening and removes the socket file.
    void Close();
    const std::string& Path() const { return Path_; }

signals:
    // The arguments of a second start, in the order it was given them.
    void Received(const std::vector<std::string>& args);

private:
    void Accept();

    int Fd_ = -1;
    std::string Path_;
    QSocketNotifier* Notifier_ = nullptr;
};

} // namespace kvr4
