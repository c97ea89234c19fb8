#pragma once
// The modal window shown while an adapter job runs: the status line, a bar for the steps of
// the job and one for its telegrams, and the Abort button. It drives the job's monitor from
// a 100 ms timer and closes when the job has ended or the user aborts (button or Escape).

#include "jobs/AuftragMonitor.h"
#include "language/gui/Langform.h"

#include <QTimer>

#include <memory>

namespace Ui {
class TAuftragForm;
}

namespace kvr4 {

class TAuftragForm : public TLangDialog, public IAuftragWindow {
    Q_OBJECT
public:
    explicit TAuftragForm(QWidget* parent = nullptr);
    ~TAuftragForm() override;

    // Shows the window modally until the job has ended or was aborted.
    void RunModal(TAuftragMonitor& monitor) override;
    // Hides the window before the outcome message.
    void Hide() override;

    // The monitor of the job running now (null outside RunModal).
    TAuftragMonitor* Monitor() const { return Monitor_; }

public slots:
    // The user's abort: the job stops at once, without a message.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void StatusTimer();
    void Draw(const TAuftragView& view);
    void FitSize();

    std::unique_ptr<Ui::TAuftragForm> Ui_;
    QTimer Status_;
    TAuftragMonitor* Monitor_ = nullptr;
    bool Started_ = false;
    bool InTick_ = false;
};

} // namespace kvr4
