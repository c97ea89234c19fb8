#include "shell/PortsDialog.h"

#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "platform/PortMap.h"

#include "ui_PortsDialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

namespace kvr4 {

namespace {

QString toQt(const std::string& s) {
    return QString::fromStdString(s);
}

// A port's choice: empty (the default device) or an absolute path of printable characters.
bool validChoice(const std::string& s) {
    if (s.empty()) {
        return true;
    }
    if (s.front() != '/') {
        return false;
    }
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            return false;
        }
    }
    return true;
}

std::string trimmed(const QString& s) {
    return s.trimmed().toStdString();
}

} // namespace

TPortsDialog::TPortsDialog(QWidget* parent, SerialDiscoveryOptions options)
    : TLangDialog(parent), Ui_(new Ui::TPortsDialog), Options_(std::move(options)) {
    Ui_->setupUi(this);
    connect(Ui_->ptRefresh, &QPushButton::clicked, this, &TPortsDialog::Refresh);
    connect(Ui_->ptOk, &QPushButton::clicked, this, &TPortsDialog::accept);
    connect(Ui_->ptCancel, &QPushButton::clicked, this, &TPortsDialog::reject);
    // A double click on a device puts it into the first port still on its default.
    connect(Ui_->ptDevices, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        for (int n = 1; n <= 4; ++n) {
            if (Combo(n)->currentText().trimmed().isEmpty()) {
                Combo(n)->setEditText(item->text(0));
                return;
            }
        }
    });
    Ui_->ptDevices->setTextElideMode(Qt::ElideMiddle);
    PlugTexts();
    for (int n = 1; n <= 4; ++n) {
        QComboBox* combo = Combo(n);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Without a choice the port keeps its default device, shown greyed.
        combo->lineEdit()->setPlaceholderText(toQt(ComDevicePath(n, {})));
        combo->setEditText(toQt(GetINI(kPortsSection, "COM" + std::to_string(n))));
    }
    Refresh();
}

TPortsDialog::~TPortsDialog() = default;

QComboBox* TPortsDialog::Combo(int port) const {
    switch (port) {
    case 1:
        return Ui_->ptCom1;
    case 2:
        return Ui_->ptCom2;
    case 3:
        return Ui_->ptCom3;
    default:
        return Ui_->ptCom4;
    }
}

std::string TPortsDialog::AccessText(const SerialDeviceInfo& device) {
    switch (device.Access) {
    case SerialAccess::Allowed:
        return LanguageStr("ptMayOpen");
    case SerialAccess::JoinGroup:
        return FormatMessageText(LanguageStr("ptJoinGroup"), {device.Group});
    case SerialAccess::LogInAgain:
        return FormatMessageText(LanguageStr("ptLogInAgain"), {device.Group});
    case SerialAccess::Denied:
        break;
    }
    return LanguageStr("ptDenied");
}

void TPortsDialog::Refresh() {
    const std::vector<SerialDeviceInfo> devices = DiscoverSerialDevices(Options_);
    QTreeWidget* list = Ui_->ptDevices;
    list->clear();
    for (const SerialDeviceInfo& d : devices) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, toQt(d.Path));
        // Access before the link's target: the column a user looks for must not be the
        // one pushed out of sight by long device names.
        item->setText(1, toQt(AccessText(d)));
        item->setText(2, toQt(d.Target));
        item->setToolTip(0, toQt(d.Path));
        item->setToolTip(1, item->text(1));
    }
    if (devices.empty()) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, toQt(LanguageStr("ptNone")));
        item->setFlags(Qt::NoItemFlags);
    }
    for (int c = 0; c < list->columnCount(); ++c) {
        list->resizeColumnToContents(c);
    }
    // Stable device names run long ("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_...");
    // elided in the middle they leave room for the access, and the tool tip tells all.
    const int widest = width() * 2 / 5;
    if (list->columnWidth(0) > widest) {
        list->setColumnWidth(0, widest);
    }
    // The choices offer the devices found; what is typed or chosen already stays.
    for (int n = 1; n <= 4; ++n) {
        QComboBox* combo = Combo(n);
        const QString current = combo->currentText();
        combo->clear();
        for (const SerialDeviceInfo& d : devices) {
            combo->addItem(toQt(d.Path));
        }
        combo->setEditText(current);
    }
}

bool TPortsDialog::Save() {
    std::array<std::string, 4> choice;
    for (int n = 1; n <= 4; ++n) {
        choice[static_cast<std::size_t>(n - 1)] = trimmed(Combo(n)->currentText());
        if (!validChoice(choice[static_cast<std::size_t>(n - 1)])) {
            Warning("ptBadPath", {"COM" + std::to_string(n)});
            Combo(n)->setFocus();
            return false;
        }
    }
    const std::string file = AppINIname();
    bool ok = !file.empty();
    for (int n = 1; n <= 4 && ok; ++n) {
        ok = WriteINIString(file, kPortsSection, "COM" + std::to_string(n),
                            choice[static_cast<std::size_t>(n - 1)]);
    }
    if (!ok) {
        Warning("ptWriteError", {file});
        return false;
    }
    if (!AppINIexists()) {
        Open_INI(file); // the file exists now: the lookups of the ports read it
    }
    return true;
}

void TPortsDialog::accept() {
    if (Save()) {
        TLangDialog::accept();
    }
}

bool ShowPortsDialog(QWidget* parent) {
    TPortsDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kvr4
