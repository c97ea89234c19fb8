#include "shell/FileTypeRegistration.h"

#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "platform/DesktopAssociation.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// Resources compiled into a static library are registered by hand: the packaged entry, the
// MIME package and the icons.
static void initDesktopResources() {
    Q_INIT_RESOURCE(desktop);
    Q_INIT_RESOURCE(app);
}

namespace kvr4 {

namespace {

std::string resource(const char* path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll().toStdString();
}

// The desktop's caches are refreshed in the background; a missing tool is no failure (the
// association works without the cache on most desktops, only later).
void refresh(const char* tool, const std::string& folder) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (!exe.isEmpty()) {
        QProcess::startDetached(exe, {QString::fromStdString(folder)});
    }
}

} // namespace

bool RegisterSkfFileType(const std::string& program) {
    if (program.empty()) {
        return false;
    }
    initDesktopResources();
    TFileTypeRegistration r;
    r.DataHome = UserDataHome();
    r.DataDirs = SystemDataDirs();
    r.InstalledId = kDesktopId;
    r.UserId = kUserDesktopId;
    r.MimeType = kSkfMimeType;
    r.Program = program;
    r.Option = "LOAD";
    r.EntryTemplate = resource(":/desktop/kvr4par.desktop.in");
    r.MimePackage = resource(":/desktop/kvr4par.xml");
    r.AppIconSvg = resource(":/icons/app/kvr4par.svg");
    r.TypeIconSvg = resource(":/icons/app/application-x-kvr4par-skf.svg");
    const TFileTypeResult result = RegisterFileType(r);
    if (result.MimeChanged) {
        refresh("update-mime-database", r.DataHome + "/mime");
    }
    if (result.DesktopChanged) {
        refresh("update-desktop-database", r.DataHome + "/applications");
    }
    return result.Ok;
}

void StartupRegistration() {
    const bool startup = ReadINIFlag(AppINIname(), "Application", "Startup");
    const bool ok = RegisterSkfFileType(ProgramFilePath());
    if (startup) {
        return;
    }
    if (ok) {
        WriteINIString(AppINIname(), "Application", "Startup", "TRUE");
    } else {
        Warning("NotRegistered");
    }
}

} // namespace kvr4
