// The ports dialog: the devices found with their access, the choice per port, and what it
// writes to the settings file.

#include "shell/PortsDialog.h"

#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "platform/PortMap.h"

#include "testkit/GuiApplication.h"
#include "testkit/MessageRecorder.h"
#include "testkit/ProgramLanguage.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <grp.h>
#include <sys/stat.h>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;

// Converts through QString::fromStdString, which reads the bytes as UTF-8; used for object names
// and for language strings compared with widget texts.
QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// Each test gets its own device tree in a temporary directory: dev/ttyUSB0 with mode 0660, a by-id
// link to it, and an empty sys root. Discovery runs as a user with uid and group 54321, so access
// is judged as for someone outside the file's group.
class PortsDialogTest : public ::testing::Test {
protected:
    // Qt needs an application object before any dialog is built; it is made once for the whole
    // suite.
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
    void SetUp() override {
        // German is loaded first because the first test compares German captions; a result of 0
        // means the language loaded.
        ASSERT_EQ(test::LoadProgramLanguage(spDeutsch), 0u);
        const fs::path dev = fs::path(dir.path()) / "dev";
        fs::create_directories(dev / "serial" / "by-id");
        fs::create_directories(fs::path(dir.path()) / "sys");
        std::ofstream(dev / "ttyUSB0").put('\0');
        ::chmod((dev / "ttyUSB0").c_str(), 0660);
        // The relative target "../../ttyUSB0" resolves from dev/serial/by-id back to dev/ttyUSB0,
        // so the list shows the by-id name with ttyUSB0 as what it points to.
        fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Adapter-port0");
        options.DevRoot = dev.string();
        options.SysRoot = (fs::path(dir.path()) / "sys").string();
        SerialUser stranger;
        stranger.Uid = 54321;
        stranger.Groups = {54321};
        options.User = stranger;
    }
    // Settings and language are closed after every test, so the next SetUp starts from nothing.
    void TearDown() override {
        Close_INI();
        Done_Language();
    }
    // Writes the content as KVR4par.INI in the temporary directory and opens it as the program's
    // settings; the path is returned so a test can read the file directly.
    std::string settings(const std::string& content) {
        const std::string path = dir.write("KVR4par.INI", content);
        Open_INI(path);
        return path;
    }
    // Finds port n's box by object name, for example "ptCom3" for n = 3; yields null if there is
    // none.
    static QComboBox* combo(TPortsDialog& d, int n) {
        return d.findChild<QComboBox*>(qt("ptCom" + std::to_string(n)));
    }

    test::TempDir dir;
    SerialDiscoveryOptions options;
    test::MessageRecorder recorder;
};

TEST_F(PortsDialogTest, ListsTheDevicesWithTheirAccessInTheLanguage) {
    settings("[Ports]\nCOM2=/dev/pts/9\n");
    TPortsDialog d(nullptr, options);
    EXPECT_EQ(d.windowTitle(), "Serielle Schnittstellen");
    auto* list = d.findChild<QTreeWidget*>("ptDevices");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->headerItem()->text(0), "Gerät");
    EXPECT_EQ(list->headerItem()->text(1), "Zugriff");
    EXPECT_EQ(list->headerItem()->text(2), "Verweist auf");
    EXPECT_EQ(d.findChild<QGroupBox*>("ptAssign")->title(), "Zuordnung der Schnittstellen");
    EXPECT_EQ(d.findChild<QPushButton*>("ptOk")->text(), "&OK");

    ASSERT_EQ(list->topLevelItemCount(), 1); // the by-id name stands for ttyUSB0
    const QTreeWidgetItem* item = list->topLevelItem(0);
    EXPECT_TRUE(item->text(0).endsWith("/serial/by-id/usb-Adapter-port0"));
    EXPECT_TRUE(item->text(2).endsWith("/dev/ttyUSB0"));
    struct stat st {};
    // The expected access text is built from the file's real group, which depends on who runs the
    // test; a group without a name falls back to its number.
    ASSERT_EQ(::stat((options.DevRoot + "/ttyUSB0").c_str(), &st), 0);
    const group* gr = getgrgid(st.st_gid);
    const std::string groupName = gr != nullptr ? gr->gr_name : std::to_string(st.st_gid);
    EXPECT_EQ(item->text(1).toStdString(),
              "keine Berechtigung: der Gruppe " + groupName + " beitreten, dann neu anmelden");

    // The current choices, the default device of a port without one, the devices offered.
    EXPECT_EQ(combo(d, 2)->currentText(), "/dev/pts/9");
    // COM1 has no entry, so its text is empty and the placeholder shows its default,
    // /dev/ttyS(n-1): COM1 gives /dev/ttyS0, COM4 gives /dev/ttyS3.
    EXPECT_EQ(combo(d, 1)->currentText(), "");
    EXPECT_EQ(combo(d, 1)->lineEdit()->placeholderText(), "/dev/ttyS0");
    EXPECT_EQ(combo(d, 4)->lineEdit()->placeholderText(), "/dev/ttyS3");
    ASSERT_EQ(combo(d, 1)->count(), 1);
    EXPECT_EQ(combo(d, 1)->itemText(0), item->text(0));

    // English, and a member of the group may open it.
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    // Same options, but the file's group is added to the user's groups, so the same device now
    // reads as openable.
    SerialDiscoveryOptions member = options;
    member.User->Groups.push_back(st.st_gid);
    TPortsDialog e(nullptr, member);
    EXPECT_EQ(e.windowTitle(), "Serial ports");
    EXPECT_EQ(e.findChild<QTreeWidget*>("ptDevices")->topLevelItem(0)->text(1), "may open");
}

TEST_F(PortsDialogTest, OkWritesTheChoiceOfEachPort) {
    const std::string ini = settings("[Application]\nLanguage=D\n[Ports]\nCOM2=/dev/pts/9\n");
    TPortsDialog d(nullptr, options);
    combo(d, 1)->setCurrentIndex(0); // the device found
    combo(d, 2)->setEditText("");    // back to the default
    // The surrounding spaces must not reach the file; the check below expects the path trimmed.
    combo(d, 3)->setEditText("  /tmp/kvr4sim-pty  ");
    QTest::mouseClick(d.findChild<QPushButton*>("ptOk"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(recorder.shown.empty());

    // ComDevicePath reads the stored entries through this lookup; COM2, cleared above, falls back
    // to its default /dev/ttyS1.
    const PortLookup lookup = [](std::string_view key) { return GetINI(kPortsSection, key); };
    EXPECT_EQ(ComDevicePath(1, lookup), options.DevRoot + "/serial/by-id/usb-Adapter-port0");
    EXPECT_EQ(ComDevicePath(2, lookup), "/dev/ttyS1");
    EXPECT_EQ(ComDevicePath(3, lookup), "/tmp/kvr4sim-pty");
    EXPECT_EQ(ComDevicePath(4, lookup), "/dev/ttyS3");
    EXPECT_EQ(ReadINIString(ini, "Application", "Language"), "D"); // the rest stays
}

TEST_F(PortsDialogTest, ASettingsFileThatDidNotExistIsCreatedAndReadAtOnce) {
    // The directory does not exist yet, so no settings file exists; Save must create it, and
    // GetINI must see the new value without reopening.
    Open_INI(dir.file("new/KVR4par.INI"));
    ASSERT_FALSE(AppINIexists());
    TPortsDialog d(nullptr, options);
    combo(d, 4)->setEditText("/dev/pts/3");
    ASSERT_TRUE(d.Save());
    EXPECT_EQ(GetINI(kPortsSection, "COM4"), "/dev/pts/3");
}

TEST_F(PortsDialogTest, ABadChoiceOrAnUnwritableFileWritesNothing) {
    const std::string before = "[Ports]\nCOM1=/dev/ttyUSB5\n";
    const std::string ini = settings(before);
    // A relative name and a path containing a tab are both refused; the message names COM3, and
    // the file stays the same byte for byte.
    for (const char* bad : {"ttyUSB0", "/dev/tty\tUSB0"}) {
        recorder.shown.clear();
        TPortsDialog d(nullptr, options);
        combo(d, 3)->setEditText(bad);
        QTest::mouseClick(d.findChild<QPushButton*>("ptOk"), Qt::LeftButton);
        EXPECT_NE(d.result(), QDialog::Accepted) << bad;
        ASSERT_EQ(recorder.shown.size(), 1u) << bad;
        EXPECT_EQ(recorder.shown[0].key, "ptBadPath");
        EXPECT_NE(recorder.shown[0].text.find("COM3"), std::string::npos);
        EXPECT_EQ(dir.read("KVR4par.INI"), before) << bad;
    }

    // A settings file below a plain file cannot be written.
    dir.write("plain", "x");
    // A file cannot be created below a regular file, so Save returns false and shows ptWriteError.
    Open_INI(dir.file("plain/KVR4par.INI"));
    recorder.shown.clear();
    TPortsDialog d(nullptr, options);
    combo(d, 1)->setEditText("/dev/pts/1");
    EXPECT_FALSE(d.Save());
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].key, "ptWriteError");
}

TEST_F(PortsDialogTest, SearchingAgainFindsANewDeviceAndKeepsTheChoices) {
    settings("[Ports]\n");
    // With both removed no device is found; the list holds a single ptNone row, and COM1's box
    // offers nothing.
    fs::remove(fs::path(options.DevRoot) / "serial" / "by-id" / "usb-Adapter-port0");
    fs::remove(fs::path(options.DevRoot) / "ttyUSB0");
    TPortsDialog d(nullptr, options);
    auto* list = d.findChild<QTreeWidget*>("ptDevices");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), qt(LanguageStr("ptNone")));
    EXPECT_EQ(combo(d, 1)->count(), 0);

    combo(d, 2)->setEditText("/dev/pts/7");
    // The device appears after the dialog was built; only the refresh button's new search finds
    // it, and the text typed for COM2 survives.
    std::ofstream(fs::path(options.DevRoot) / "ttyACM0").put('\0');
    QTest::mouseClick(d.findChild<QPushButton*>("ptRefresh"), Qt::LeftButton);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_TRUE(list->topLevelItem(0)->text(0).endsWith("/ttyACM0"));
    EXPECT_EQ(combo(d, 1)->count(), 1);
    EXPECT_EQ(combo(d, 2)->currentText(), "/dev/pts/7");
}

} // namespace
} // namespace kvr4
