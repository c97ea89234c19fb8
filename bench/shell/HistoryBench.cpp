// Time from asking for the commissioning record's window to its first paint, with a record of
// 100 000 lines, the time until every line is in the table (the window takes the older lines
// a chunk at a time after it is shown), and the time a filter takes on it.
//
//   bench_history_window [LINES] [RUNS]   (default 100000 and 5; uses DISPLAY, else offscreen)
//
// Target: under 1 s to first paint for 100 000 lines.

#include "BenchSupport.h"
#include "language/Win32lib.h"
#include "platform/History.h"
#include "shell/HistoryForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kvr4::bench::Median;

class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    char tmpl[] = "/tmp/kvr4-bench-history-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    ::setenv("XDG_STATE_HOME", tmpl, 1);
    const std::string path = kvr4::HistoryPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        // Lines as both programs write them: jobs on four ports, files of many cabinets.
        std::string text;
        kvr4::THistoryEntry e;
        e.Program = "KVR4par";
        e.User = "commissioning";
        e.Mode = "ts";
        e.Identity = {"TS/MPI", "V05.00", "V02.00", "Adapter"};
        e.Sha256 = std::string(64, 'a');
        e.ResultText = "completed";
        const char* jobs[] = {"read", "write", "verify", "compare"};
        for (int i = 0; i < lines; ++i) {
            e.Time = "2026-12-13T04:" + std::to_string(10 + i % 50) + ":00Z";
            e.Job = jobs[i % 4];
            e.Port = "COM" + std::to_string(1 + i % 4);
            e.Device = "/dev/ttyUSB" + std::to_string(i % 4);
            e.File = "/plant/line" + std::to_string(i % 7) + "/cabinet" + std::to_string(i % 97) +
                     ".skf";
            e.Result = i % 13 == 0 ? 1022 : 0;
            e.DurationMs = 800 + i % 400;
            text += kvr4::HistoryLine(e);
        }
        std::ofstream(path, std::ios::binary) << text;
        std::printf("record: %d lines, %.1f MB\n", lines, static_cast<double>(text.size()) / 1e6);
    }

    std::vector<double> paint, loaded, filter;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        kvr4::THistoryForm form;
        FirstPaint watch;
        auto* table = form.findChild<QTableView*>("hiTable");
        table->viewport()->installEventFilter(&watch);
        form.show();
        while (!watch.painted) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        paint.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        while (!form.Loaded()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        loaded.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (table->model()->rowCount() != lines) {
            std::printf("FAILED: %d rows shown\n", table->model()->rowCount());
            return 1;
        }
        t.restart();
        form.findChild<QLineEdit*>("hiFilterEdit")->setText("cabinet42");
        QApplication::processEvents();
        filter.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("first paint: median %.0f ms (min %.0f, max %.0f) over %d runs; target < 1000 ms\n",
                Median(paint), *std::min_element(paint.begin(), paint.end()),
                *std::max_element(paint.begin(), paint.end()), runs);
    std::printf("all lines in the table: median %.0f ms\n", Median(loaded));
    std::printf("filter \"cabinet42\": median %.0f ms\n", Median(filter));
    std::filesystem::remove_all(tmpl);
    return Median(paint) < 1000 ? 0 : 2;
}
