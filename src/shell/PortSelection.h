#pragma once
// The port choice of the main window: which of COM1..COM4 can be opened now (and which
// exist but cannot be used, and why), which one is chosen at start-up, the hints that name
// each port's device, and the "Communication" key that stores the choice with the line
// settings of the mode. The devices behind COM1..COM4 come from the "Ports" section of the
// settings file, which the Ports dialog writes; the window shows the list in its tool bar.

#include "params/Data.h"
#include "platform/PortFailure.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvr4 {

class TPortSelection : public QObject {
    Q_OBJECT
public:
    // `settingsFile` names the settings file each time it is needed (the program context
    // may name another one later).
    explicit TPortSelection(std::function<std::string()> settingsFile, QObject* parent = nullptr);

    // The stored port: the first four characters of "Communication" in upper case. A missing
    // key is written with the default, "Com1:19200,8,e,1".
    void ReadStoredPort();
    const std::string& StoredPort() const { return StoredPort_; }

    // Probes COM1..COM4 anew. The port to choose then is `current` (the one chosen before;
    // empty at start-up: the stored one) when it is still there, else the first.
    void Probe(const std::string& current);
    // The ports that can be opened, in order; the index of the one to choose (-1: none).
    const std::vector<std::string>& Ports() const { return Ports_; }
    int ChosenIndex() const { return ChosenIndex_; }
    bool Empty() const { return Ports_.empty(); }
    // Ports of the last probe that exist but cannot be used now ("COM2 = /dev/ttyUSB0").
    const std::vector<std::pair<std::string, PortFailure>>& Unusable() const { return Unusable_; }

    // The device COMn stands for.
    std::string DevicePath(int port) const;
    // "Port (COM1 = /dev/ttyS0)" in the current language.
    std::string PortHint(const std::string& port) const;
    // The list's hint for the chosen port, or the note that there is none.
    std::string ListHint(const std::string& chosen) const;
    // The list's tool tip: its hint and every port that cannot be used, with the reason.
    std::string ListToolTip(const std::string& chosen) const;

    // Stores the chosen port with the line settings of the mode (1: RK512, 2: DiruRurozev).
    void StoreChoice(const std::string& port, std::optional<AdapterMode> mode);

    // True when there is a port to use; else the user is told so ("NoPorts").
    bool HavePort() const;

private:
    std::function<std::string()> SettingsFile_;
    std::string StoredPort_;
    std::vector<std::string> Ports_;
    int ChosenIndex_ = -1;
    std::vector<std::pair<std::string, PortFailure>> Unusable_;
};

} // namespace kvr4
