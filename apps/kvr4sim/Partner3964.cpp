/*
 * Plays the adapter's part of 3964R on a SimLine. receive waits for the program's STX, answers
 * DLE, reads the block through receiveBody and acknowledges it, joining blocks closed by ETB in
 * partial_ until one ends with ETX. send frames a block once and repeats the STX, DLE, block, DLE
 * exchange until it is acknowledged or the attempts run out. A start conflict met while sending
 * can make the adapter take the program's block; that block lands in partial_ or pending_ and the
 * next receive hands it out. Each possible fault point asks the FaultPlan through fire, so the
 * order of those calls decides which occurrences each rule counts.
 */
#include "kvr4sim/Partner3964.h"

#include <string>

namespace kvr4::sim {

namespace {

// The adapter waits for a program's STX in slices of this length, so that nothing but
// the line and the stop descriptor is ever waited on for long.
constexpr int kIdleSliceMs = 1000;

// Gives two upper-case hex digits for trace notes: 0x3A gives "3A".
std::string hexByte(std::uint8_t b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 0x0F]};
}

} // namespace

// Example: data 10 41 with more false gives 10 10 41 10 03 52. The check is 10^10^41^10^03 = 52,
// so it covers the doubled DLE as well. The reserve covers the worst case: every byte doubled,
// plus DLE, ETX or ETB, and the check.
std::vector<std::uint8_t> frameBlock(std::span<const std::uint8_t> data, bool more) {
    std::vector<std::uint8_t> body;
    body.reserve(data.size() * 2 + 3);
    for (std::uint8_t b : data) {
        body.push_back(b);
        if (b == DLE) {
            body.push_back(DLE);
        }
    }
    body.push_back(DLE);
    body.push_back(more ? ETB : ETX);
    std::uint8_t bcc = 0;
    for (std::uint8_t b : body) {
        bcc ^= b;
    }
    body.push_back(bcc);
    return body;
}

Partner3964::Partner3964(SimLine& line, FaultPlan& faults, Timing timing)
    : line_(line), faults_(faults), timing_(timing) {
    // With the default charMs of 220, the pause becomes 540 ms.
    if (timing_.slowGapMs <= 0) {
        timing_.slowGapMs = 2 * timing_.charMs + 100;
    }
}

// Only statuses other than Ok are passed here. Anything other than Closed or Stopped, Timeout
// included, counts as a failure; txOf maps the same way.
Partner3964::RxResult Partner3964::rxOf(IoStatus st) {
    switch (st) {
    case IoStatus::Closed:
        return RxResult::Closed;
    case IoStatus::Stopped:
        return RxResult::Stopped;
    default:
        return RxResult::Failed;
    }
}

Partner3964::TxResult Partner3964::txOf(IoStatus st) {
    switch (st) {
    case IoStatus::Closed:
        return TxResult::Closed;
    case IoStatus::Stopped:
        return TxResult::Stopped;
    default:
        return TxResult::Failed;
    }
}

IoStatus Partner3964::drainQuietLine() {
    // The rest of a broken block must not be mistaken for a new start: wait until the
    // line has been quiet for a character delay time.
    for (;;) {
        std::uint8_t b = 0;
        // Any byte, whatever its value, restarts the wait. Only a full character delay time
        // without a byte ends it.
        const IoStatus st = line_.readByte(b, timing_.charMs);
        if (st == IoStatus::Timeout) {
            return IoStatus::Ok;
        }
        if (st != IoStatus::Ok) {
            return st;
        }
    }
}

// Reads from after the adapter's DLE up to the check character. bcc takes every byte read,
// including escaping DLEs, the closing DLE and ETX or ETB, but not the check itself; this matches
// frameBlock.
Partner3964::Body Partner3964::receiveBody(std::vector<std::uint8_t>& data, bool& more) {
    data.clear();
    more = false;
    std::uint8_t bcc = 0;
    bool dle = false;
    for (;;) {
        std::uint8_t b = 0;
        const IoStatus st = line_.readByte(b, timing_.charMs);
        switch (st) {
        case IoStatus::Ok:
            break;
        case IoStatus::Timeout:
            return Body::Timeout;
        case IoStatus::Closed:
            return Body::Closed;
        case IoStatus::Stopped:
            return Body::Stopped;
        case IoStatus::Failed:
            return Body::Failed;
        }
        bcc ^= b;
        // A DLE followed by DLE stands for one user DLE. A DLE followed by ETX or ETB ends the
        // block.
        if (dle) {
            dle = false;
            if (b == DLE) {
                data.push_back(DLE);
            } else if (b == ETX || b == ETB) {
                more = b == ETB;
                std::uint8_t check = 0;
                const IoStatus cs = line_.readByte(check, timing_.charMs);
                if (cs == IoStatus::Timeout) {
                    return Body::Timeout;
                }
                if (cs != IoStatus::Ok) {
                    return cs == IoStatus::Closed    ? Body::Closed
                           : cs == IoStatus::Stopped ? Body::Stopped
                                                     : Body::Failed;
                }
                return check == bcc ? Body::Good : Body::BadCheck;
            } else {
                return Body::Broken; // a single DLE inside the data
            }
        } else if (b == DLE) {
            dle = true;
        } else {
            data.push_back(b);
        }
        // This counts only the current block. receive also checks the total of a telegram joined
        // over ETB.
        if (data.size() > timing_.maxBlock) {
            return Body::Broken;
        }
    }
}

Partner3964::RxResult Partner3964::receive(std::vector<std::uint8_t>& telegram) {
    for (;;) {
        // Blocks taken in during a start conflict in sendFrom are handed out first, in the order
        // they arrived.
        if (!pending_.empty()) {
            telegram = std::move(pending_.front());
            pending_.pop_front();
            return RxResult::Block;
        }
        std::uint8_t b = 0;
        IoStatus st = line_.readByte(b, kIdleSliceMs);
        if (st == IoStatus::Timeout) {
            // A telegram left open by ETB is dropped once a whole idle slice passes without a
            // byte.
            if (!partial_.empty()) {
                line_.note("the block after ETB did not come: telegram dropped");
                partial_.clear();
            }
            continue;
        }
        if (st != IoStatus::Ok) {
            partial_.clear();
            return rxOf(st);
        }
        if (b != STX) {
            line_.note("ignored " + hexByte(b) + " outside a block");
            continue;
        }
        // The faults are asked in a fixed order, and each fire counts an occurrence. An STX
        // swallowed by silence is therefore not counted by conflict or nak-stx. Conflict is not
        // asked at all while there is no conflict block.
        if (faults_.fire(Fault::Silence)) {
            line_.note("fault silence: STX not answered");
            continue;
        }
        if (!conflictBlock_.empty() && faults_.fire(Fault::Conflict)) {
            line_.note("fault conflict: STX answered with STX");
            // The STX is written here, so sendFrom is told not to write it again on its first
            // attempt. The program's STX stays unanswered, and the loop then waits for the program
            // to repeat it.
            st = line_.writeByte(STX);
            if (st != IoStatus::Ok) {
                return rxOf(st);
            }
            const TxResult tx = sendFrom(conflictBlock_, true);
            if (tx == TxResult::Closed) {
                return RxResult::Closed;
            }
            if (tx == TxResult::Stopped) {
                return RxResult::Stopped;
            }
            if (tx == TxResult::Failed) {
                return RxResult::Failed;
            }
            continue;
        }
        if (faults_.fire(Fault::NakStx)) {
            line_.note("fault nak-stx");
            line_.writeByte(NAK);
            continue;
        }
        if (line_.writeByte(DLE) != IoStatus::Ok) {
            continue; // the next read reports what became of the line
        }
        std::vector<std::uint8_t> data;
        bool more = false;
        const Body body = receiveBody(data, more);
        switch (body) {
        case Body::Good:
            // Example with maxBlock 1024: 1000 bytes already joined plus a 30-byte block give
            // 1030. The whole telegram is then refused and dropped.
            if (partial_.size() + data.size() > timing_.maxBlock) {
                line_.note("telegram longer than " + std::to_string(timing_.maxBlock) +
                           " bytes: NAK");
                partial_.clear();
                line_.writeByte(NAK);
                continue;
            }
            // no-ack is asked before nak-block. When no-ack fires, nak-block is not asked and does
            // not count that block.
            if (faults_.fire(Fault::NoAck)) {
                line_.note("fault no-ack: good block not acknowledged");
                continue;
            }
            if (faults_.fire(Fault::NakBlock)) {
                line_.note("fault nak-block: good block refused");
                line_.writeByte(NAK);
                continue;
            }
            line_.writeByte(DLE);
            partial_.insert(partial_.end(), data.begin(), data.end());
            // After an ETB block, the next STX from the program continues the same telegram.
            if (more) {
                continue;
            }
            telegram = std::move(partial_);
            partial_.clear();
            return RxResult::Block;
        case Body::BadCheck:
            line_.note("block check wrong: NAK");
            line_.writeByte(NAK);
            continue;
        case Body::Timeout:
            line_.note("character delay time exceeded: NAK");
            line_.writeByte(NAK);
            continue;
        case Body::Broken:
            line_.note("broken block: NAK");
            // NAK is sent only after the line has been quiet, so the rest of the broken block is
            // not read as a new start. If the drain ends on a closed or stopped line, the next
            // read reports it.
            if (drainQuietLine() == IoStatus::Ok) {
                line_.writeByte(NAK);
            }
            continue;
        // A closed line also drops a half-joined telegram.
        case Body::Closed:
            partial_.clear();
            return RxResult::Closed;
        case Body::Stopped:
            return RxResult::Stopped;
        case Body::Failed:
            return RxResult::Failed;
        }
    }
}

Partner3964::TxResult Partner3964::send(std::span<const std::uint8_t> data) {
    return sendFrom(data, false);
}

Partner3964::TxResult Partner3964::sendFrom(std::span<const std::uint8_t> data, bool stxWritten) {
    const std::vector<std::uint8_t> framed = frameBlock(data);
    // framed is built once and resent unchanged on every attempt. Faults are applied to a copy.
    for (int attempt = 1; attempt <= timing_.attempts; ++attempt) {
        // When receive has already written the STX for a conflict, the first attempt starts with
        // the wait for DLE.
        if (!(attempt == 1 && stxWritten)) {
            const IoStatus st = line_.writeByte(STX);
            if (st != IoStatus::Ok) {
                return txOf(st);
            }
        }
        // Wait for the program's DLE.
        bool go = false;
        // One deadline covers the whole wait. Bytes other than DLE, NAK and STX are skipped
        // without extending it.
        const auto deadline = SimLine::Clock::now() + std::chrono::milliseconds(timing_.ackMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - SimLine::Clock::now())
                                  .count();
            if (left <= 0) {
                break;
            }
            std::uint8_t b = 0;
            const IoStatus st = line_.readByte(b, static_cast<int>(left));
            if (st == IoStatus::Timeout) {
                break;
            }
            if (st != IoStatus::Ok) {
                return txOf(st);
            }
            if (b == DLE) {
                go = true;
                break;
            }
            if (b == NAK) {
                line_.note("STX refused");
                break;
            }
            if (b == STX) {
                // Continuing keeps the same deadline. The adapter goes on waiting for DLE to its
                // own STX, and otherwise tries again after ackMs.
                if (timing_.highPriority) {
                    // Start conflict, the adapter wins: the program's STX goes unanswered
                    // and the program receives this block once the STX is repeated.
                    line_.note("start conflict: keeping the line");
                    continue;
                }
                line_.note("start conflict: yielding");
                // When yielding, the adapter answers the program's STX with DLE and takes its
                // block as receive would. It joins the block in partial_, and a finished telegram
                // is queued in pending_ for the next receive.
                if (line_.writeByte(DLE) != IoStatus::Ok) {
                    break;
                }
                std::vector<std::uint8_t> theirs;
                bool more = false;
                const Body body = receiveBody(theirs, more);
                if (body == Body::Good) {
                    line_.writeByte(DLE);
                    partial_.insert(partial_.end(), theirs.begin(), theirs.end());
                    if (!more) {
                        pending_.push_back(std::move(partial_));
                        partial_.clear();
                    }
                } else if (body == Body::BadCheck || body == Body::Timeout) {
                    line_.writeByte(NAK);
                } else if (body != Body::Broken) {
                    return body == Body::Closed    ? TxResult::Closed
                           : body == Body::Stopped ? TxResult::Stopped
                                                   : TxResult::Failed;
                }
                --attempt; // yielding costs the adapter no attempt
                break;
            }
        }
        if (!go) {
            continue;
        }
        std::vector<std::uint8_t> out = framed;
        // Each attempt asks the fault plan anew, so bad-bcc:2 spoils the first two transmissions
        // and the third goes out right. Flipping all bits of the last byte always changes the
        // check character.
        if (faults_.fire(Fault::BadBcc)) {
            line_.note("fault bad-bcc");
            out.back() ^= 0xFF;
        }
        IoStatus st;
        if (faults_.fire(Fault::Slow)) {
            line_.note("fault slow: pause of " + std::to_string(timing_.slowGapMs) +
                       " ms inside the block");
            // Example: a framed block of 10 bytes pauses after its first 5 bytes.
            st = line_.writeWithPause(out, out.size() / 2, timing_.slowGapMs);
        } else {
            st = line_.write(out);
        }
        if (st != IoStatus::Ok) {
            return txOf(st);
        }
        std::uint8_t reply = 0;
        // One byte within the acknowledgement delay time decides. DLE accepts the block; any other
        // byte, or silence, uses up the attempt.
        const IoStatus rs = line_.readByte(reply, timing_.ackMs);
        if (rs == IoStatus::Ok && reply == DLE) {
            return TxResult::Sent;
        }
        if (rs == IoStatus::Ok) {
            line_.note("block refused with " + hexByte(reply));
        } else if (rs == IoStatus::Timeout) {
            line_.note("no acknowledgement of the block");
        } else {
            return txOf(rs);
        }
    }
    line_.note("answer given up after " + std::to_string(timing_.attempts) + " attempts");
    return TxResult::GaveUp;
}

} // namespace kvr4::sim
