// kvr4sim: a KVR4 adapter on a pseudo-terminal or a serial device, for tests, demos and
// benchmarks of the program without hardware.
#include "kvr4sim/AdapterModel.h"
#include "kvr4sim/SimOptions.h"
#include "kvr4sim/SimServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace kvr4::sim;
using kvr4::AdapterMode;

namespace {

// The pipe's write end, global so the signal handler can reach it. It is -1 until main sets it,
// before any handler is installed.
int gStopWrite = -1;

// Writes one byte into the stop pipe, which makes the read end that the server watches readable.
// write is allowed in a signal handler. errno is saved because the interrupted code may be about
// to inspect it.
extern "C" void onStopSignal(int) {
    const int saved = errno;
    const char c = 's';
    [[maybe_unused]] const ssize_t n = ::write(gStopWrite, &c, 1);
    errno = saved;
}

// Exit status 1 marks a run-time error, as the usage text states.
int fail(const std::string& message) {
    std::fprintf(stderr, "kvr4sim: %s\n", message.c_str());
    return 1;
}

// Maps a rate to its termios constant. Only these eight rates are known, so for example --baud 300
// passes option parsing but fails here.
bool speedCode(long baud, speed_t& code) {
    static const struct {
        long baud;
        speed_t code;
    } table[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                 {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto& e : table) {
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    }
    return false;
}

// Raw 8-bit line without flow control; the speed and parity are the program's business
// on a pty (it sets them on the slave), the operator's on a device (--baud).
bool setRaw(int fd, long baud, AdapterMode mode, std::string& error) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        error = std::string("not a serial line: ") + std::strerror(errno);
        return false;
    }
    // cfmakeraw turns off echo, line editing and character translation and sets 8-bit characters.
    // CLOCAL then ignores modem control lines and CREAD enables the receiver.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // A read completes as soon as one byte is there, with no inter-byte timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // With baud 0, which is always the case on a pty, speed and parity are left as they are.
    if (baud != 0) {
        speed_t code{};
        if (!speedCode(baud, code)) {
            error = "--baud " + std::to_string(baud) + " is no standard rate";
            return false;
        }
        // cfsetspeed sets the input and output speeds together.
        cfsetspeed(&tio, code);
        // The program's line per mode: DiruRurozev 8 data bits odd parity, RK512 even.
        tio.c_cflag |= PARENB;
        if (mode == AdapterMode::Ts) {
            tio.c_cflag |= PARODD;
        }
    }
    // When the line rejects the settings, they are tried once more with parity cleared. Only a
    // second refusal is an error.
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        // A line that cannot take parity still serves, without it.
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            error = std::string("line settings refused: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // The program name in argv[0] is skipped; parseSimOptions expects only the options.
    const std::vector<std::string> args(argv + 1, argv + argc);
    SimOptions options;
    std::string error;
    if (!parseSimOptions(args, options, error)) {
        std::fprintf(stderr, "kvr4sim: %s\nTry 'kvr4sim --help'.\n", error.c_str());
        // Status 2 separates bad options from run-time errors, which get 1.
        return 2;
    }
    if (options.help) {
        std::fputs(simUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kvr4sim %s\n", KVR4_VERSION);
        return 0;
    }

    int stopPipe[2];
    // O_NONBLOCK applies to both ends, so a full pipe can never block the signal handler's write.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    gStopWrite = stopPipe[1];
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // sa_flags stays 0, so there is no SA_RESTART: a blocking call that a signal interrupts
    // returns EINTR instead of resuming.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write to a line nobody holds then fails with an error the server can report, instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    // An explicit --mode wins, otherwise ts. useStateFile also receives the optional mode, so it
    // knows whether one was given.
    AdapterModel model(options.mode.value_or(AdapterMode::Ts));
    if (!options.stateFile.empty() && !model.useStateFile(options.stateFile, options.mode, error)) {
        return fail(error);
    }
    model.setRkErrorNumber(options.rkErrorNumber);

    std::FILE* trace = nullptr;
    // --log takes precedence: with both --log and -v the trace goes only to the file.
    if (!options.logFile.empty()) {
        trace = std::fopen(options.logFile.c_str(), "w");
        if (trace == nullptr) {
            return fail("cannot create log file " + options.logFile + ": " + std::strerror(errno));
        }
    } else if (options.verbose) {
        trace = stderr;
    }

    int fd = -1;
    std::string slave;
    if (options.pty) {
        // The descriptor stays non-blocking, so waits are left to SimLine. grantpt and unlockpt
        // must succeed before the slave can be opened, and ptsname_r supplies its path.
        fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[256] = {};
        if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0 ||
            ::ptsname_r(fd, name, sizeof name) != 0) {
            return fail(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
        }
        if (!setRaw(fd, 0, model.mode(), error)) {
            return fail(error);
        }
        slave = name;
        // The slave path is the first stdout line, which a test can read to find the line to open.
        std::printf("%s\n", name);
    } else {
        fd = ::open(options.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return fail("cannot open " + options.device + ": " + std::strerror(errno));
        }
        if (!setRaw(fd, options.baud, model.mode(), error)) {
            return fail(options.device + ": " + error);
        }
        std::printf("%s\n", options.device.c_str());
    }
    // stdout is fully buffered when it is a pipe, so without this flush a reader would not see the
    // path.
    std::fflush(stdout);

    ServeSettings settings;
    settings.timing = options.timing;
    settings.pace = options.pace;
    settings.charBits = options.charBits;
    settings.answerDelayMs = options.answerDelayMs;
    settings.trace = trace;
    // Stays empty with --device, so no partner watch is set up there.
    settings.partnerPath = slave;
    SimServer server(fd, stopPipe[0], model, options.faults, settings);
    const SimServer::End end = server.run();
    ::close(fd);
    // stderr is never closed; only a file opened for --log is.
    if (trace != nullptr && trace != stderr) {
        std::fclose(trace);
    }
    switch (end) {
    case SimServer::End::Stopped:
        return 0;
    case SimServer::End::HungUp:
        std::fprintf(stderr, "kvr4sim: line closed on request (fault hangup)\n");
        return 0;
    case SimServer::End::Failed:
        return fail("line failed: " + server.error());
    }
    // Reached only if end held a value outside the enum.
    return 1;
}
