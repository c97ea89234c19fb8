// Compare with adapter, Verify after writing, the commissioning record's window and the
// printed report, from the main window, against the adapter simulator.

#include "jobs/SimProcess.h"
#include "language/TextLookup.h"
#include "params/FieldPresentation.h"
#include "params/ParamFile.h"
#include "platform/History.h"
#include "shell/Appmain.h"
#include "shell/CompareForm.h"
#include "shell/HistoryForm.h"
#include "shell/ReportPrint.h"
#include "shell/ShellFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvr4 {
namespace {

using test::ShellFixture;
using test::SimProcess;

// Each test starts a simulator with --state pointing at an adapter file written by AdapterState,
// then starts the shell with Settings so COM1 leads to that simulator; the history-window tests
// call Start() with no simulator at all.
class AdapterCheck : public ShellFixture {
protected:
    void SetUp() override {
        // The base SetUp runs first, so root_ is ready before it is used in the path below; the
        // final 1 replaces any XDG_STATE_HOME the test run inherited.
        ShellFixture::SetUp();
        // The commissioning record of this test only.
        ::setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    }

    // Starts from a value-initialised record so no field is left undefined, fills the TS defaults
    // and then changes only Init and Repeats. For example, TsSet("AT&FOPEN", 3) and
    // TsSet("AT&FADAPTER", 7) differ in exactly those two rows, which is why the compare test
    // expects two differing rows.
    static ParamSetRecord TsSet(const char* init, std::uint16_t repeats) {
        ParamSetRecord set{};
        SetTsDefaults(set);
        set.Header.AdapterMode = HeaderModeValue(AdapterMode::Ts);
        StoreFieldString(set.Ts.Init, init);
        set.Ts.Repeats = repeats;
        return set;
    }
    // Stores a copy, so the caller's const record is never handed to the store. EXPECT rather than
    // ASSERT because the function returns a value; a failed store is reported and the path is
    // still returned.
    std::string AdapterState(const ParamSetRecord& set) {
        const std::string state = root_ + "/adapter.skf";
        ParamSetRecord copy = set;
        EXPECT_EQ(StoreParamFile(state, AdapterMode::Ts, copy), 0);
        return state;
    }
    std::string Settings(const SimProcess& sim, const std::string& extra = {}) {
        // `extra` lands inside [Application], before [Ports]. COM1 names the simulator, and COM2
        // to COM4 name the same path "none" under root_.
        return "[Application]\nLanguage=E\nAdapter=2\n" + extra + "[Ports]\nCOM1=" + sim.Path() +
               "\nCOM2=" + root_ + "/none\nCOM3=" + root_ + "/none\nCOM4=" + root_ + "/none\n";
    }
    // The open set as if the user had opened it: the editor shows it.
    static void Open(TAppForm& w, const ParamSetRecord& set) {
        // Skips the file dialog: the record and the open flag are set directly, then the TS editor
        // is opened on them.
        w.Document().Record = set;
        w.Document().DocumentOpen = true;
        w.OpenEditor(AdapterMode::Ts);
    }
    // Matches the row id kept under Qt::UserRole + 1, not the shown label, which follows the
    // language. It returns -1 when no row matches, so callers assert a row index of at least 0
    // before using it.
    static int RowOf(QTableWidget* table, std::string_view id) {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 0)->data(Qt::UserRole + 1).toString().toStdString() == id) {
                return r;
            }
        }
        return -1;
    }
};

TEST_F(AdapterCheck, CompareShowsTheAdapterBesideTheOpenSetAndLeavesTheSetAlone) {
    // The adapter holds AT&FADAPTER with 7 repeats, and the open set holds AT&FOPEN with 3.
    SimProcess sim({"--mode", "ts", "--state", AdapterState(TsSet("AT&FADAPTER", 7))});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim));
    TAppForm w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const ParamSetRecord open = TsSet("AT&FOPEN", 3);
    Open(w, open);
    ASSERT_TRUE(w.Action("aCompare")->isEnabled());

    // Because the trigger returns only after the read, the compare window can be looked up right
    // away without waiting.
    w.Action("aCompare")->trigger(); // returns when the read has ended
    auto* form = w.findChild<TCompareForm*>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_TRUE(messages_.shown.empty());
    // The open set is what it was; the adapter was read into a record of its own.
    EXPECT_EQ(std::memcmp(&w.Document().Record, &open, sizeof open), 0);

    auto* table = form->findChild<QTableWidget*>("cmpTable");
    ASSERT_NE(table, nullptr);
    // There is one row for every TS field, equal or not, so hiding equal rows is left to the
    // checkbox.
    EXPECT_EQ(table->rowCount(), static_cast<int>(FieldRowsOfMode(AdapterMode::Ts).size()));
    const int init = RowOf(table, "Init");
    ASSERT_GE(init, 0);
    EXPECT_EQ(table->item(init, 0)->text().toStdString(), RowLabelText(*FindFieldRow("Init")));
    EXPECT_EQ(table->item(init, 1)->text(), "AT&FOPEN");
    EXPECT_EQ(table->item(init, 2)->text(), "AT&FADAPTER");
    // Qt::UserRole on column 0 holds the differs flag. Baudrate comes from SetTsDefaults on both
    // sides, so it is the equal-row example.
    EXPECT_TRUE(table->item(init, 0)->data(Qt::UserRole).toBool());
    const int repeats = RowOf(table, "Repeats");
    EXPECT_EQ(table->item(repeats, 1)->text(), "3");
    EXPECT_EQ(table->item(repeats, 2)->text(), "7");
    const int baud = RowOf(table, "Baudrate");
    EXPECT_FALSE(table->item(baud, 0)->data(Qt::UserRole).toBool());
    // The two differing rows are Init and Repeats.
    EXPECT_EQ(form->DifferingRows(), 2);
    EXPECT_EQ(form->findChild<QLabel*>("cmpSummary")->text().toStdString(),
              FormatMessageText(LanguageStr("cmpDiffCount"), {std::int64_t{2}}));

    // "Only differences" hides every equal line, and brings them back when cleared.
    auto* only = form->findChild<QCheckBox*>("cmpOnlyDiff");
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->text().toStdString(), LanguageStr("cmpOnlyDiff"));
    // The box is clicked near its left edge, half way down, as a user would, rather than through
    // setChecked, so the change comes through the widget's own input handling.
    QTest::mouseClick(only, Qt::LeftButton, {}, QPoint(8, only->height() / 2));
    ASSERT_TRUE(only->isChecked());
    int visible = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        visible += table->isRowHidden(r) ? 0 : 1;
    }
    // The two rows left visible are exactly the differing rows, Init and Repeats.
    EXPECT_EQ(visible, 2);
    EXPECT_FALSE(table->isRowHidden(init));
    EXPECT_TRUE(table->isRowHidden(baud));
    QTest::mouseClick(only, Qt::LeftButton, {}, QPoint(8, only->height() / 2));
    EXPECT_FALSE(table->isRowHidden(baud));

    QTest::mouseClick(form->findChild<QPushButton*>("cmpClose"), Qt::LeftButton);
    // The form goes away later than the click, so this polls for up to 10 s until no TCompareForm
    // child is left.
    QTRY_VERIFY_WITH_TIMEOUT(w.findChild<TCompareForm*>() == nullptr, 10000);
}

TEST_F(AdapterCheck, CompareWithAnEqualAdapterSaysAllFieldsEqual) {
    // The same record is used for the adapter file and for the open set, so no row differs and the
    // summary uses cmpAllEqual instead of the count text.
    const ParamSetRecord set = TsSet("AT&FSAME", 4);
    SimProcess sim({"--mode", "ts", "--state", AdapterState(set)});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim));
    TAppForm w;
    w.show();
    Open(w, set);
    w.Action("aCompare")->trigger();
    auto* form = w.findChild<TCompareForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->DifferingRows(), 0);
    EXPECT_EQ(form->findChild<QLabel*>("cmpSummary")->text().toStdString(),
              LanguageStr("cmpAllEqual"));
}

TEST_F(AdapterCheck, AFailedReadShowsItsErrorAndNoCompareWindow) {
    // The wrong-ident fault makes the read fail, so one warning is shown and the open record stays
    // byte for byte the same.
    SimProcess sim({"--mode", "ts", "--fault", "wrong-ident"});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim));
    TAppForm w;
    w.show();
    const ParamSetRecord open = TsSet("AT&FOPEN", 3);
    Open(w, open);
    w.Action("aCompare")->trigger();
    EXPECT_EQ(w.findChild<TCompareForm*>(), nullptr);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].kind, dlgWarning);
    EXPECT_EQ(std::memcmp(&w.Document().Record, &open, sizeof open), 0);
}

TEST_F(AdapterCheck, VerifyAfterWritingIsOnByDefaultAndKeptInTheSettings) {
    SimProcess sim({"--mode", "ts"});
    ASSERT_TRUE(sim.Ok());
    {
        Start(Settings(sim));
        TAppForm w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QAction* item = w.findChild<QAction*>("mVerify");
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isCheckable());
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(w.Action("aVerify")->isChecked());
        item->trigger(); // as a click on the menu item does
        EXPECT_FALSE(w.Action("aVerify")->isChecked());
        // Each toggle writes the key at once; Read sees "FALSE" and then "TRUE" with no explicit
        // save.
        EXPECT_EQ(Read("Application", "Verify"), "FALSE");
        item->trigger();
        EXPECT_EQ(Read("Application", "Verify"), "TRUE");
        EXPECT_TRUE(w.Action("aVerify")->isChecked());
    }
    // Ends the first start's language and settings state, so the Start below reads the new text
    // that contains Verify=FALSE.
    Done_Language();
    Close_INI();
    Start(Settings(sim, "Verify=FALSE\n"));
    TAppForm w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.findChild<QAction*>("mVerify")->isChecked());
    EXPECT_FALSE(w.Action("aVerify")->isChecked());
}

// The adapter stores one field otherwise than written: the write with verification fails,
// and the compare window shows that field beside what was written.
TEST_F(AdapterCheck, AFailedVerificationOpensTheCompareWindow) {
    // The store-wrong fault keeps Repeats as 5 when 4 is written, which the asserts below show in
    // columns 1 and 2.
    SimProcess sim(
        {"--mode", "ts", "--state", AdapterState(TsSet("AT&FOLD", 1)), "--fault", "store-wrong"});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim));
    TAppForm w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.Action("aVerify")->isChecked());
    Open(w, TsSet("AT&FNEW", 4));
    // With Verify on, the write is followed by a read-back; the mismatch gives one warning and
    // opens the compare window.
    w.aWriteExecute();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].kind, dlgWarning);
    auto* form = w.findChild<TCompareForm*>();
    ASSERT_NE(form, nullptr);
    auto* table = form->findChild<QTableWidget*>("cmpTable");
    const int repeats = RowOf(table, "Repeats");
    ASSERT_GE(repeats, 0);
    EXPECT_TRUE(table->item(repeats, 0)->data(Qt::UserRole).toBool());
    EXPECT_EQ(table->item(repeats, 1)->text(), "4");
    EXPECT_EQ(table->item(repeats, 2)->text(), "5");
    EXPECT_EQ(form->DifferingRows(), 1);
    // The adapter named itself, in the window and in the main window's status bar.
    const QString identity = form->findChild<QLabel*>("cmpIdentity")->text();
    EXPECT_TRUE(identity.contains("TS/MPI")) << identity.toStdString();
    EXPECT_TRUE(w.findChild<QLabel*>("stIdentity")->text().contains("TS/MPI"));
}

// With verification off a write is a write: no read-back, no compare window.
TEST_F(AdapterCheck, WithoutVerificationTheWriteDoesNotReadBack) {
    // This is the same faulty adapter as above, but with Verify=FALSE, so the wrong value goes
    // unnoticed.
    SimProcess sim(
        {"--mode", "ts", "--state", AdapterState(TsSet("AT&FOLD", 1)), "--fault", "store-wrong"});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim, "Verify=FALSE\n"));
    TAppForm w;
    w.show();
    ASSERT_FALSE(w.Action("aVerify")->isChecked());
    Open(w, TsSet("AT&FNEW", 4));
    w.aWriteExecute();
    // Only the note that the write went through.
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "bnReady");
    EXPECT_EQ(w.findChild<TCompareForm*>(), nullptr);
}

// Every desktop job goes into the record; the window lists them newest first.
TEST_F(AdapterCheck, HistoryWindowListsTheDesktopJobsNewestFirst) {
    SimProcess sim({"--mode", "ts", "--state", AdapterState(TsSet("AT&FSAME", 2))});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim));
    TAppForm w;
    w.show();
    // A read, then a write with verification, then a compare: three jobs, recorded in the history
    // as Read, Verify and Compare, and listed newest first.
    w.aReadExecute();
    ASSERT_TRUE(w.Document().DocumentOpen);
    w.aWriteExecute();
    w.Action("aCompare")->trigger();
    w.Action("aHistory")->trigger();
    auto* form = w.findChild<THistoryForm*>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const THistoryModel* model = form->Model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->Line(0).Job, LanguageStr("hiJobCompare"));
    EXPECT_EQ(model->Line(1).Job, LanguageStr("hiJobVerify"));
    EXPECT_EQ(model->Line(2).Job, LanguageStr("hiJobRead"));
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(model->Line(r).Ok) << r;
        EXPECT_NE(model->Line(r).Port.find(sim.Path()), std::string::npos) << r;
        EXPECT_NE(model->Line(r).Adapter.find("TS/MPI"), std::string::npos) << r;
    }
    auto* filter = form->findChild<QLineEdit*>("hiFilterEdit");
    filter->setFocus();
    // All three jobs ran on COM1, so a filter of COM3 leaves no rows.
    QTest::keyClicks(filter, "COM3");
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 0, 10000);
}

TEST_F(AdapterCheck, HistoryWindowFiltersByPortOrFile) {
    Start();
    std::vector<THistoryLine> lines;
    for (int i = 0; i < 30; ++i) {
        THistoryLine l;
        // Rows with i % 3 == 0 (0, 3, …, 27) are the ten on ttyS5. Rows with i % 5 == 0 carry
        // cabinet0, 5, 10, 15, 20 and 25.
        l.When = "2026-12-13 04:" + std::to_string(10 + i);
        l.Job = i % 2 ? "write" : "read";
        l.Port = i % 3 ? "COM1 (/dev/ttyUSB0)" : "COM2 (/dev/ttyS5)";
        l.File = i % 5 ? "" : "/plant/cabinet" + std::to_string(i) + ".skf";
        l.Ok = true;
        lines.push_back(l);
    }
    THistoryForm form(lines);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* table = form.findChild<QTableView*>("hiTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 30);
    auto* filter = form.findChild<QLineEdit*>("hiFilterEdit");
    ASSERT_NE(filter, nullptr);
    filter->setFocus();
    // The lower-case "ttys5" still matches the ten ttyS5 rows, so the filter ignores case.
    QTest::keyClicks(filter, "ttys5");
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 10, 10000);
    filter->clear();
    QTest::keyClicks(filter, "CABINET1");
    // cabinet10 and cabinet15
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 2, 10000);
    // The count label reads 2 shown of 30.
    EXPECT_EQ(form.findChild<QLabel*>("hiCount")->text().toStdString(),
              FormatMessageText(LanguageStr("hiCount"), {std::int64_t{2}, std::int64_t{30}}));
}

// A long record: the newest lines at once, the older ones while the window is shown, both
// generations of the record, a torn line passed over, and a filter typed while it loads
// holding for the lines that come later.
TEST_F(AdapterCheck, HistoryWindowTakesALongRecordNewestFirst) {
    Start();
    const std::string path = HistoryPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    THistoryEntry e;
    e.Job = "write";
    e.Mode = "ts";
    auto lines = [&](int from, int to) {
        std::string text;
        // Every entry has the same time, so newest first can only follow the order in the files,
        // with the rotated file older than the current one.
        for (int i = from; i < to; ++i) {
            e.Time = "2026-12-13T04:00:00Z";
            e.Port = i % 4 == 0 ? "COM4" : "COM1";
            e.File = "cabinet" + std::to_string(i) + ".skf";
            text += HistoryLine(e);
        }
        return text;
    };
    // The rotated file holds entries 0 to 2999 and ends in a torn line; the current file holds
    // 3000 to 11999. Total is 12000, so the torn line is not counted.
    std::ofstream(HistoryRotatedPath(path)) << lines(0, 3000) << "{\"time\":\"torn";
    std::ofstream(path) << lines(3000, 12000);

    THistoryForm form;
    form.show();
    // This is checked right after show, before any waiting, while the older lines are still
    // loading.
    EXPECT_FALSE(form.Loaded()); // the first screen comes before the whole record
    auto* filter = form.findChild<QLineEdit*>("hiFilterEdit");
    filter->setFocus();
    // The filter is typed before loading ends, so lines loaded later must also be filtered.
    QTest::keyClicks(filter, "com4");
    QTRY_VERIFY_WITH_TIMEOUT(form.Loaded(), 30000);
    const THistoryModel* model = form.Model();
    EXPECT_EQ(model->Total(), 12000);
    ASSERT_EQ(model->rowCount(), 3000);
    // COM4 rows are those with i % 4 == 0, 3000 in all. The newest of them is 11996 and the oldest
    // is 0.
    EXPECT_EQ(model->Line(0).File, "cabinet11996.skf");
    EXPECT_EQ(model->Line(2999).File, "cabinet0.skf");
    filter->clear();
    ASSERT_EQ(model->rowCount(), 12000);
    for (int r = 1; r < 12000; r += 997) {
        // Without a filter, row r holds entry 11999 - r; r = 1, 998, … samples the whole list
        // across both files.
        EXPECT_EQ(model->Line(r).File, "cabinet" + std::to_string(11999 - r) + ".skf");
    }
}

TEST_F(AdapterCheck, PrintReportWritesTheReportToThePrinterChosen) {
    Start();
    TAppForm w;
    w.show();
    ParamSetRecord set = TsSet("AT&FPRINT", 2);
    // The set carries a login password as well, so the report is built from a record with a login
    // table entry.
    StoreFieldString(set.Ts.LoginTable[0].Password, "0123456789ABCDEF");
    Open(w, set);
    const std::string pdf = root_ + "/report.pdf";
    // The chooser stands in for the print dialog: it sends output to a PDF under root_ and returns
    // true as an accepted dialog would. The chooser that was set before is returned and kept.
    const TPrinterChooser previous = SetPrinterChooser([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    ASSERT_TRUE(w.Action("aPrintReport")->isEnabled());
    w.Action("aPrintReport")->trigger();
    // The previous chooser is put back before any ASSERT can end the test, so later tests never
    // see this one.
    SetPrinterChooser(previous);
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 1000u);
    // The file must start with the PDF header at offset 0 and contain the end-of-file marker, so a
    // cut-off write fails.
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
}

} // namespace
} // namespace kvr4
