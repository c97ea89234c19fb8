// Crash safety of saving a parameter file: a child process saves one set after the other
// into the same file and is killed (SIGKILL) at a random moment; afterwards the file must be
// exactly one complete set that was saved (the one before the kill or the one being saved),
// never a mixture, a short file or no file. With the "Backup" setting on, the ".bak" file must
// be complete as well.
//
//   bench_params_crash_safety [--rounds N] [--dir FOLDER] [--max-delay-us N] [--seed N]
//                             [--in-place]
//
// --in-place saves the way a plain truncate-and-write would (the check's own control: it
// must then report failures).
// Prints the figures and exits 0 when every round passed.

#include "language/Settings.h"
#include "params/ParamFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kvr4;

// Set number n: a DiruRurozev set whose every field depends on n, so that a file mixing the
// bytes of two sets is told apart from either.
ParamSetRecord SetNumber(std::uint32_t n) {
    ParamSetRecord r;
    SetTsDefaults(r);
    r.Ts.Repeats = static_cast<std::uint16_t>(n & 0xFFFF);
    r.Ts.RepeatTime = static_cast<std::uint16_t>(n >> 16);
    r.Ts.BusBaudrate = n;
    r.Ts.Baudrate = ~n;
    char text[40];
    std::snprintf(text, sizeof text, "ATZ-%010u-%020u", n, n * 2654435761u);
    StoreFieldString(r.Ts.Init, text);
    for (LoginEntry& e : r.Ts.LoginTable) {
        std::snprintf(text, sizeof text, "%031u", n);
        StoreFieldString(e.Ringback, text);
    }
    std::memcpy(r.Header.Magic, kMagic, sizeof kMagic);
    r.Header.RecordSize = kRecordSize;
    r.Header.FormatVersion = kFormatVersion;
    r.Header.AdapterMode = HeaderModeValue(AdapterMode::Ts);
    return r;
}

enum class Check { Complete, Missing, Broken };

Check CheckFile(const std::string& path, std::uint32_t& number) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return Check::Missing;
    unsigned char buf[400];
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    if (n != sizeof(ParamSetRecord))
        return Check::Broken;
    ParamSetRecord r{};
    std::memcpy(r.bytes(), buf, sizeof r);
    number = r.Ts.BusBaudrate;
    const ParamSetRecord expected = SetNumber(number);
    return std::memcmp(r.bytes(), expected.bytes(), sizeof r) == 0 ? Check::Complete
                                                                   : Check::Broken;
}

// The control: truncate the target and write it in two pieces.
int SaveInPlace(const std::string& path, const ParamSetRecord& r) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 2;
    std::fwrite(r.bytes(), 1, 100, f);
    std::fflush(f);
    std::fwrite(r.bytes() + 100, 1, sizeof r - 100, f);
    return std::fclose(f) == 0 ? 0 : 4;
}

int RemoveTemporaries(const std::string& folder) {
    int removed = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.find(".tmp") != std::string::npos) {
                ::unlink((folder + "/" + name).c_str());
                ++removed;
            }
        }
        ::closedir(d);
    }
    return removed;
}

} // namespace

int main(int argc, char* argv[]) {
    int rounds = 500;
    long maxDelayUs = 20000;
    bool inPlace = false;
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    std::string folder;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--in-place") {
            inPlace = true;
            --i;
        } else if (i + 1 >= argc) {
            std::fprintf(stderr, "option %s needs a value\n", a.c_str());
            return 2;
        } else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--dir")
            folder = argv[i + 1];
        else if (a == "--max-delay-us")
            maxDelayUs = std::atol(argv[i + 1]);
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    bool ownFolder = false;
    if (folder.empty()) {
        char tmpl[] = "/tmp/kvr4-crash-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        folder = tmpl;
        ownFolder = true;
    }
    const std::string target = folder + "/set.skf";
    const std::string backup = folder + "/set.bak";
    const std::string settingsOn = folder + "/on.ini";
    const std::string settingsOff = folder + "/off.ini";
    std::FILE* s = std::fopen(settingsOn.c_str(), "w");
    std::fputs("[Application]\nBackup=Ja\n", s);
    std::fclose(s);
    s = std::fopen(settingsOff.c_str(), "w");
    std::fputs("[Application]\nBackup=Nein\n", s);
    std::fclose(s);

    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, maxDelayUs);
    std::uint32_t next = 1;
    int failures = 0, unchanged = 0, advanced = 0, leftovers = 0, backupChecked = 0;
    long totalSaves = 0;

    {
        Open_INI(settingsOff);
        ParamSetRecord first = SetNumber(next);
        if (StoreParamFile(target, AdapterMode::Ts, first) != 0) {
            std::fprintf(stderr, "cannot write %s\n", target.c_str());
            return 2;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        const bool withBackup = round % 2 == 1;
        const std::uint32_t before = next;
        // Each round's child saves sets numbered from `before + 1` on and reports how many
        // it completed through the pipe, one byte per save.
        int fds[2];
        if (::pipe(fds) != 0)
            return 2;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            Open_INI(withBackup ? settingsOn : settingsOff);
            for (std::uint32_t n = before + 1;; ++n) {
                ParamSetRecord r = SetNumber(n);
                if ((inPlace ? SaveInPlace(target, r)
                             : StoreParamFile(target, AdapterMode::Ts, r)) != 0)
                    ::_exit(3);
                const char done = 1;
                if (::write(fds[1], &done, 1) != 1)
                    ::_exit(4);
            }
        }
        ::close(fds[1]);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        long saves = 0;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            saves += n;
        ::close(fds[0]);
        totalSaves += saves;
        if (WIFEXITED(status)) {
            std::fprintf(stderr, "round %d: the saving child failed (exit %d)\n", round,
                         WEXITSTATUS(status));
            ++failures;
        }

        std::uint32_t found = 0;
        const Check c = CheckFile(target, found);
        // The set on disk is the last one reported complete or the one in progress.
        const std::uint32_t lastDone = before + static_cast<std::uint32_t>(saves);
        if (c != Check::Complete || found < lastDone || found > lastDone + 1) {
            std::fprintf(stderr, "round %d: target %s (set %u, last completed %u)\n", round,
                         c == Check::Missing  ? "missing"
                         : c == Check::Broken ? "broken"
                                              : "stale",
                         found, lastDone);
            ++failures;
        } else if (found == before) {
            ++unchanged;
        } else {
            ++advanced;
        }
        if (withBackup && found > 1) {
            std::uint32_t bakNumber = 0;
            const Check b = CheckFile(backup, bakNumber);
            ++backupChecked;
            if (b == Check::Broken) {
                std::fprintf(stderr, "round %d: backup broken\n", round);
                ++failures;
            }
        }
        ::unlink(backup.c_str());
        leftovers += RemoveTemporaries(folder);
        next = found;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("rounds               %d (kill after 0..%ld us, seed %u)\n", rounds, maxDelayUs,
                seed);
    std::printf("folder               %s\n", folder.c_str());
    std::printf("saves completed      %ld\n", totalSaves);
    std::printf("target = old set     %d\n", unchanged);
    std::printf("target = newer set   %d\n", advanced);
    std::printf("backups checked      %d\n", backupChecked);
    std::printf("temporary leftovers  %d (a save killed before its rename)\n", leftovers);
    std::printf("failures             %d\n", failures);
    std::printf("time                 %.1f s\n", seconds);
    if (ownFolder) {
        ::unlink(target.c_str());
        ::unlink(settingsOn.c_str());
        ::unlink(settingsOff.c_str());
        ::rmdir(folder.c_str());
    }
    return failures == 0 ? 0 : 1;
}
