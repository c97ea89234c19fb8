/*
 * Backs the main window's adapter checks: the verify setting in the application's INI file, a
 * runner that adapts a plain read/write function to desktop jobs, and the compare and history
 * windows. Both windows go through showOnce, which keeps one per kind in a function-local
 * QPointer. The pointer turns null when a window deletes itself on close, so a new show only
 * closes a window that is still open.
 */
#include "shell/AdapterCheck.h"

#include "jobs/VerifyJob.h"
#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "language/Win32msg.h"
#include "shell/CompareForm.h"
#include "shell/HistoryForm.h"

#include <QPointer>
#include <QWidget>

namespace kvr4 {

namespace {

constexpr const char* kSection = "Application";
constexpr const char* kVerifyKey = "Verify";

QPointer<TCompareForm>& compareWindow() {
    static QPointer<TCompareForm> w;
    return w;
}

QPointer<THistoryForm>& historyWindow() {
    static QPointer<THistoryForm> w;
    return w;
}

// The windows stay open beside the main window (and the editor), one of each kind.
template <class Form> void showOnce(QPointer<Form>& slot, Form* form) {
    // The old window was shown with WA_DeleteOnClose, so closing it here also deletes it.
    if (slot) {
        slot->close();
    }
    slot = form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(false);
    form->show();
    form->raise();
    form->activateWindow();
}

} // namespace

bool VerifyAfterWriting() {
    const std::string value = ReadINIString(AppINIname(), kSection, kVerifyKey);
    // A missing or empty value counts as on; any other value is read as a flag.
    return value.empty() || ReadINIFlag(AppINIname(), kSection, kVerifyKey);
}

void SetVerifyAfterWriting(bool on) {
    WriteINIString(AppINIname(), kSection, kVerifyKey, on ? "TRUE" : "FALSE");
}

AdapterOutcomeRunner OutcomeRunnerOf(AdapterJobFunction run) {
    return [run = std::move(run)](TDesktopJob job, AdapterMode mode, ParamSetRecord& record,
                                  const std::string& port, const std::string&, QWidget* parent) {
        TJobOutcome outcome;
        if (job == TDesktopJob::Compare) {
            // Compare reads into a zeroed record of its own, so the open set is not overwritten,
            // and differences are computed only when the read succeeded.
            ParamSetRecord adapter{};
            outcome.Ok = run(mode, false, adapter, port, parent);
            outcome.ReadBack = adapter;
            if (outcome.Ok) {
                outcome.Differences = CompareWithAdapter(record, adapter, mode);
            }
        } else {
            // Read runs with write false; Write and Verify both run as writes on the open record,
            // with no read-back or differences.
            outcome.Ok = run(mode, job != TDesktopJob::Read, record, port, parent);
        }
        // Result is 0 on success and -1 otherwise.
        outcome.Result = outcome.Ok ? 0 : -1;
        return outcome;
    };
}

TCompareForm* ShowAdapterComparison(QWidget* parent, const ParamSetRecord& openSet,
                                    const ParamSetRecord& adapter, AdapterMode mode,
                                    const std::vector<TFieldDifference>& differences,
                                    const TAdapterIdentity& identity) {
    TCompareInput input;
    input.OpenSet = openSet;
    input.Adapter = adapter;
    input.Mode = mode;
    // Only the field of each difference goes to the compare window.
    for (const TFieldDifference& d : differences) {
        input.Differing.push_back(d.Field);
    }
    input.Identity = identity.Text();
    auto* form = new TCompareForm(std::move(input), parent);
    showOnce(compareWindow(), form);
    return form;
}

std::string IdentityStatusText(const TAdapterIdentity& identity) {
    return identity.Empty() ? std::string()
                            : FormatMessageText(LanguageStr("stIdentity"), {identity.Text()});
}

QWidget* ShowHistoryWindow(QWidget* parent) {
    auto* form = new THistoryForm(parent);
    showOnce(historyWindow(), form);
    return form;
}

} // namespace kvr4
