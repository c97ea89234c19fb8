#pragma once
// Which device each port name COM1..COM4 stands for: the serial devices found on this
// machine with whether this user may open them, and a device (or any path typed in, such
// as a pseudo-terminal) chosen per port. OK writes the choice to section "Ports" of the
// settings file.

#include "language/gui/Langform.h"
#include "platform/SerialDiscovery.h"

#include <array>
#include <memory>
#include <string>

class QComboBox;

namespace Ui {
class TPortsDialog;
}

namespace kvr4 {

class TPortsDialog : public TLangDialog {
    Q_OBJECT
public:
    // `options` say where to look for devices (tests point them at a tree of their own).
    explicit TPortsDialog(QWidget* parent = nullptr, SerialDiscoveryOptions options = {});
    ~TPortsDialog() override;

    // Looks for the devices again and lists them.
    void Refresh();
    // Checks the four choices and writes them to the settings file. False (with a
    // warning, nothing written) when a choice is no absolute path or the file cannot be
    // written.
    bool Save();

    // The user's text of an access result ("may open", "no permission: ...").
    static std::string AccessText(const SerialDeviceInfo& device);

public slots:
    void accept() override;

private:
    QComboBox* Combo(int port) const;

    std::unique_ptr<Ui::TPortsDialog> Ui_;
    SerialDiscoveryOptions Options_;
};

// Shows the ports dialog modally; true when the user saved a new choice.
bool ShowPortsDialog(QWidget* parent);

} // namespace kvr4
