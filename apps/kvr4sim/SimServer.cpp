/*
 * Runs the simulated adapter's request/answer cycle over one line. The constructor configures the
 * SimLine from the settings and hands it to a Partner3964 that does the 3964R block exchange. run
 * then loops: wait for a partner, receive a telegram, let the AdapterModel answer it, optionally
 * wait, and send the answer. A partner that closes the line sends the loop back to waiting instead
 * of ending it. Only a stop, an I/O failure or the hangup fault ends run.
 */
#include "kvr4sim/SimServer.h"

namespace kvr4::sim {

namespace {
constexpr int kHangUpGraceMs = 50;
} // namespace

// partner_ takes a reference to line_, which works because line_ is declared before partner_ and
// so is built first.
SimServer::SimServer(int fd, int stopFd, AdapterModel& model, FaultPlan& faults,
                     ServeSettings settings)
    : line_(fd, stopFd), model_(model), faults_(faults), settings_(settings),
      partner_(line_, faults_, settings.timing) {
    line_.setPace(settings_.pace);
    line_.setCharBits(settings_.charBits);
    line_.setTrace(settings_.trace);
    if (!settings_.partnerPath.empty()) {
        // A false return leaves the line without a watch. waitForPartner then checks for the
        // partner again every few milliseconds instead of sleeping until the slave is opened.
        line_.watchPartner(settings_.partnerPath);
    }
    partner_.setConflictBlock(model_.conflictTelegram());
}

SimServer::End SimServer::run() {
    // Starts true, so the first pass blocks until a program holds the other end.
    bool waiting = true;
    for (;;) {
        if (waiting) {
            const IoStatus st = line_.waitForPartner();
            if (st == IoStatus::Stopped) {
                return End::Stopped;
            }
            if (st == IoStatus::Failed) {
                error_ = line_.lastError();
                return End::Failed;
            }
            waiting = false;
        }
        std::vector<std::uint8_t> request;
        const Partner3964::RxResult rx = partner_.receive(request);
        if (rx == Partner3964::RxResult::Stopped) {
            return End::Stopped;
        }
        if (rx == Partner3964::RxResult::Failed) {
            error_ = line_.lastError();
            return End::Failed;
        }
        // The program closed its end. The loop pauses briefly, then waits for the next opener; a
        // stop during the pause ends the run.
        if (rx == Partner3964::RxResult::Closed) {
            line_.note("the partner closed the line");
            waiting = true;
            if (line_.sleepMs(2) == IoStatus::Stopped) {
                return End::Stopped;
            }
            continue;
        }
        // Checked after a telegram was accepted and before the model sees it, so the hung-up
        // request is never answered and never changes the model's state.
        if (faults_.fire(Fault::HangUp)) {
            // Closing a pty master discards what the slave has not read yet; the pause
            // lets the DLE that accepted the request reach the program first, so the line
            // goes while the program waits for the answer.
            line_.note("fault hangup: closing the line");
            if (line_.sleepMs(kHangUpGraceMs) == IoStatus::Stopped) {
                return End::Stopped;
            }
            return End::HungUp;
        }
        AdapterModel::Answer answer = model_.answer(request, faults_);
        line_.note(answer.note);
        if (!answer.saveError.empty()) {
            line_.note("state file not written: " + answer.saveError);
            // With -v the note already went to stderr through the trace, so the message is printed
            // again only when the trace goes elsewhere or nowhere.
            if (settings_.trace != stderr) {
                std::fprintf(stderr, "kvr4sim: state file not written: %s\n",
                             answer.saveError.c_str());
            }
        }
        // Some requests get no answer block; the loop goes straight back to receiving.
        if (!answer.reply) {
            continue;
        }
        if (settings_.answerDelayMs > 0 &&
            line_.sleepMs(settings_.answerDelayMs) == IoStatus::Stopped) {
            return End::Stopped;
        }
        const Partner3964::TxResult tx = partner_.send(*answer.reply);
        switch (tx) {
        case Partner3964::TxResult::Sent:
            ++answered_;
            break;
        // The answer is dropped after the configured attempts. The simulator keeps serving, and
        // the count of answered telegrams stays unchanged.
        case Partner3964::TxResult::GaveUp:
            break;
        // The program closed the line during the answer, so the loop waits for a new partner
        // before the next receive.
        case Partner3964::TxResult::Closed:
            waiting = true;
            break;
        case Partner3964::TxResult::Stopped:
            return End::Stopped;
        case Partner3964::TxResult::Failed:
            error_ = line_.lastError();
            return End::Failed;
        }
    }
}

} // namespace kvr4::sim
