/*
 * Keeps the main window's port state: the stored port from the "Communication" key, the result of
 * the last probe of COM1..COM4 with the index to choose, and the hints built from the "Ports"
 * section. Probe with an empty current falls back to StoredPort_, so it takes the stored port only
 * after ReadStoredPort; before that, it chooses the first port found. SettingsFile_ is called for
 * every read and write, so each one uses the settings file named at that moment.
 */
#include "shell/PortSelection.h"

#include "jobs/AuftragMonitor.h"
#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "platform/PortMap.h"
#include "platform/PortProbe.h"

#include <algorithm>

namespace kvr4 {

namespace {

constexpr const char* kSection = "Application";
constexpr const char* kDefaultCommunication = "Com1:19200,8,e,1";

// Only ASCII letters are changed, whatever the locale is.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

} // namespace

TPortSelection::TPortSelection(std::function<std::string()> settingsFile, QObject* parent)
    : QObject(parent), SettingsFile_(std::move(settingsFile)) {
    setObjectName("PortSelection");
}

void TPortSelection::ReadStoredPort() {
    std::string communication = ReadINIString(SettingsFile_(), kSection, "Communication");
    if (communication.empty()) {
        communication = kDefaultCommunication;
        WriteINIString(SettingsFile_(), kSection, "Communication", communication);
    }
    // "Com1:19200,8,e,1" gives "COM1"; a value shorter than four characters is taken whole.
    StoredPort_ = upper(communication.substr(0, 4));
}

std::string TPortSelection::DevicePath(int port) const {
    return ComDevicePath(port, [this](std::string_view key) {
        return ReadINIString(SettingsFile_(), kPortsSection, key);
    });
}

std::string TPortSelection::PortHint(const std::string& port) const {
    // The fourth character gives the port number, so "COM3" gives 3; a name that is not four
    // characters long passes 0.
    const int n = port.size() == 4 ? port[3] - '0' : 0;
    return LanguageStr("ComSelect") + " (" + port + " = " + DevicePath(n) + ")";
}

void TPortSelection::Probe(const std::string& current) {
    Ports_.clear();
    Unusable_.clear();
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "COM" + std::to_string(n);
        const std::string device = DevicePath(n);
        const int err = ProbeSerialPort(device);
        const PortFailure failure = ClassifyPortError(err);
        // A port that opens is usable whatever its classification. Of the ports that fail, only
        // those without permission or busy are listed as unusable; any other failure leaves the
        // port out of both lists.
        if (err == 0) {
            Ports_.push_back(name);
        } else if (failure == PortFailure::NoPermission || failure == PortFailure::Busy) {
            // A port that is there but cannot be used now: the hint says why.
            Unusable_.push_back({name + " = " + device, failure});
        }
    }
    // The first port is the default, and an exact match of wanted replaces it. Example: ports COM1
    // and COM3 with wanted COM3 give 1; wanted COM2 gives 0.
    ChosenIndex_ = Ports_.empty() ? -1 : 0;
    const std::string wanted = current.empty() ? StoredPort_ : current;
    const auto found = std::find(Ports_.begin(), Ports_.end(), wanted);
    if (found != Ports_.end()) {
        ChosenIndex_ = static_cast<int>(found - Ports_.begin());
    }
}

std::string TPortSelection::ListHint(const std::string& chosen) const {
    return !Ports_.empty() ? PortHint(chosen) : LanguageStr("NoPorts");
}

std::string TPortSelection::ListToolTip(const std::string& chosen) const {
    std::string unusable;
    for (const auto& [port, failure] : Unusable_) {
        unusable += "\n" + port + ": " + PortFailureText(failure);
    }
    return ListHint(chosen) + unusable;
}

void TPortSelection::StoreChoice(const std::string& port, std::optional<AdapterMode> mode) {
    std::string value = port;
    // Without a mode, only the port name is written, with no line settings.
    if (mode == AdapterMode::Rk512) {
        value += ":19200,8,e,1";
    } else if (mode == AdapterMode::Ts) {
        value += ":19200,8,n,1";
    }
    WriteINIString(SettingsFile_(), kSection, "Communication", value);
}

bool TPortSelection::HavePort() const {
    if (!Ports_.empty()) {
        return true;
    }
    // The warning is shown on every call that finds no port.
    Warning("NoPorts");
    return false;
}

} // namespace kvr4
