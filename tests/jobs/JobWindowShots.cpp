// Pictures of the job windows for the documentation: the progress window during a job
// against the simulator, the line traffic window and the ports dialog, in German and
// English. Run by hand under a display (xvfb-run -a bin/job_window_shots OUTDIR).

#include "jobs/gui/AuftragForm.h"
#include "jobs/gui/DesktopJob.h"
#include "jobs/gui/LineTrafficForm.h"
#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "params/Data.h"
#include "shell/PortsDialog.h"

#include "SimProcess.h"
#include "testkit/MessageRecorder.h"
#include "testkit/ProgramLanguage.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace kvr4;

namespace {

// Grabs the widget's current rendering into the file, prints "wrote" or "FAILED" with the name,
// and returns whether saving worked, so a caller can remember that a picture was taken.
bool save(QWidget& w, const std::string& file) {
    const bool ok = w.grab().save(QString::fromStdString(file));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
    return ok;
}

// The progress window in the middle of a DiruRurozev write.
void progressShot(const std::string& out, const std::string& simPath, const test::TempDir& dir) {
    // Points COM1 at the simulator before the job starts, so the job's traffic goes to the
    // simulator and not to a real port.
    Open_INI(dir.write("KVR4par.INI", "[Ports]\nCOM1=" + simPath + "\n"));
    QTimer look;
    bool taken = false;
    // On each tick the slot checks every top-level window for a visible progress form.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TAuftragForm*>(w);
            // A picture is taken only once the main bar has passed 12 and the info label has text,
            // so it shows a job well under way rather than its start; once taken is true, no later
            // tick saves again.
            if (form != nullptr && form->isVisible() && !taken &&
                form->findChild<QProgressBar*>("MainProgress")->value() > 12 &&
                !form->findChild<QLabel*>("asInfo")->text().isEmpty()) {
                taken = save(*form, out);
            }
        }
    });
    look.start(20);
    ParamSetRecord record{};
    SetTsDefaults(record);
    RunAdapterJob(AdapterMode::Ts, true, record, "COM1", nullptr);
    // A job that ended before those conditions held is reported, but the program still goes on to
    // the next pictures and still returns 0.
    if (!taken) {
        std::printf("FAILED %s: no picture during the job\n", out.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication is built before the argument check, so even the usage error needs Qt to start.
    if (argc < 2) {
        std::fprintf(stderr, "usage: job_window_shots OUTDIR\n");
        return 2;
    }
    const std::string outDir = argv[1];
    test::MessageRecorder quiet; // outcome messages are not shown
    test::TempDir dir;
    // Answers from the simulator are held back by 150, which slows the job enough for the 20 ms
    // timer to catch it in the middle.
    test::SimProcess sim({"--mode", "ts", "--pace", "--answer-delay", "150"});
    if (!sim.Ok()) {
        std::fprintf(stderr, "no simulator\n");
        return 1;
    }
    // A device tree to show both kinds of access.
    const fs::path dev = fs::path(dir.path()) / "dev";
    // ttyUSB0 gets mode 0660 and ttyACM0 mode 0666, differing only in the bits for others; the
    // user given to discovery has uid and group 54321, which need not match the files' owner.
    fs::create_directories(dev / "serial" / "by-id");
    std::ofstream(dev / "ttyUSB0").put('\0');
    ::chmod((dev / "ttyUSB0").c_str(), 0660);
    std::ofstream(dev / "ttyACM0").put('\0');
    ::chmod((dev / "ttyACM0").c_str(), 0666);
    // The relative target "../../ttyACM0" resolves from serial/by-id back to dev/ttyACM0, so the
    // by-id name leads to the world-writable device.
    fs::create_symlink("../../ttyACM0", dev / "serial" / "by-id" / "usb-KVR4_Adapter_0815-if00");
    SerialDiscoveryOptions devices;
    devices.DevRoot = dev.string();
    // The sys directory is never created, so discovery gets an empty sys tree.
    devices.SysRoot = (fs::path(dir.path()) / "sys").string();
    SerialUser user;
    user.Uid = 54321;
    user.Groups = {54321};
    devices.User = user;

    const struct {
        TAppSprache language;
        const char* suffix;
    } languages[] = {{spDeutsch, "de"}, {spEnglish, "en"}};
    // Each language is loaded before its three pictures; if loading fails, the program stops with
    // 1 and takes no further pictures.
    for (const auto& l : languages) {
        if (test::LoadProgramLanguage(l.language) != 0) {
            return 1;
        }
        const std::string s = l.suffix;
        progressShot(outDir + "/progress-" + s + ".png", sim.Path(), dir);
        {
            TLineTrafficForm form;
            form.show();
            QApplication::processEvents();
            save(form, outDir + "/linetraffic-" + s + ".png");
        }
        {
            // The INI is written afresh, so the dialog finds COM1 at the simulator path whatever
            // the job left behind.
            Open_INI(dir.write("KVR4par.INI", "[Ports]\nCOM1=" + sim.Path() + "\n"));
            TPortsDialog ports(nullptr, devices);
            ports.show();
            QApplication::processEvents();
            save(ports, outDir + "/ports-" + s + ".png");
        }
    }
    return 0;
}
