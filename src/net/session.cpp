#include "net/session.hpp"

#include <algorithm>
#include <utility>

namespace rk::net {

namespace {
std::uint32_t fnv(std::span<const std::uint8_t> bytes) {
    std::uint32_t h = 2166136261u;
    for (std::uint8_t c : bytes) h = (h ^ c) * 16777619u;
    return h;
}
// Running this many frames past where the other must be (its newest frame and half the
// round trip), a game gives up a frame now and then so the other catches up.
constexpr std::int64_t kLeadFrames = 3;
constexpr std::uint32_t kSyncEvery = 8;
}  // namespace

Session::Session(Role role, Simulation& sim, std::uint32_t inputDelay)
    : role_(role), sim_(sim), inputDelay_(inputDelay), history_(kHistory), own_(inputDelay) {
    sim_.save(confirmed_);
}

Input Session::otherInput(std::uint32_t f) const {
    if (f < otherKnown_) return other_[f];
    // Predicted: the other's finger stays as it last was.
    return otherKnown_ > 0 ? other_[otherKnown_ - 1] : Input{};
}

void Session::stepFrame(std::uint32_t f) {
    sim_.save(history_[f % kHistory]);
    const Input other = otherInput(f);
    if (usedOther_.size() <= f) usedOther_.resize(f + 1);
    usedOther_[f] = other;
    if (role_ == Role::Host)
        sim_.step(own_[f], other);
    else
        sim_.step(other, own_[f]);
}

// Guest: the host's state after s.frame frames. Our own state there, brought up to date
// with the inputs that came with it, is what it is compared with; it differs for a reason
// of the builds' (a correction) only when we held all the host's inputs before it, else
// it merely came before them. Either way it is the truth, and what follows runs again.
void Session::adopt(const protocol::State& s) {
    std::vector<std::uint8_t> now, mine;
    sim_.save(now);
    const bool valid = sim_.load(s.bytes);
    sim_.load(now);
    if (!valid) {
        ++stats_.malformed;
        return;
    }
    const bool haveMine = s.frame + kHistory > frame_;
    if (haveMine && rollbackFrom_ < s.frame) {
        sim_.load(history_[rollbackFrom_ % kHistory]);
        for (std::uint32_t f = rollbackFrom_; f < s.frame; ++f) stepFrame(f);
        sim_.save(mine);
        sim_.load(now);
    } else if (haveMine) {
        mine = s.frame == frame_ ? now : history_[s.frame % kHistory];
    }
    const bool differs = !haveMine || fnv(mine) != s.checksum;
    if (differs && otherKnown_ >= s.frame) ++stats_.corrections;
    // Also for s.frame == frame_: the re-run below starts from this slot.
    history_[s.frame % kHistory] = s.bytes;
    // The state at s.frame is settled now: nothing before it runs again.
    if (differs || rollbackFrom_ != protocol::kNoFrame)
        rollbackFrom_ = differs ? s.frame : std::max(rollbackFrom_, s.frame);
    confirmedFrame_ = s.frame;
    confirmed_ = s.bytes;
}

// What arrived since the last frame: the host's state adopted (guest), then the frames
// since the oldest changed input run again.
void Session::settle() {
    rolledBack_ = false;
    if (pendingState_) {
        const protocol::State s = std::move(*pendingState_);
        pendingState_.reset();
        adopt(s);
    }
    if (rollbackFrom_ <= frame_) {
        const std::uint32_t from = rollbackFrom_;
        sim_.load(history_[from % kHistory]);
        for (std::uint32_t f = from; f < frame_; ++f) stepFrame(f);
        if (from < frame_) {
            ++stats_.rollbacks;
            stats_.maxRollback = std::max(stats_.maxRollback, frame_ - from);
            rolledBack_ = true;
        }
    }
    rollbackFrom_ = protocol::kNoFrame;
    // Also while not running (paused, or done): inputs that arrive settle frames.
    confirm();
}

std::int64_t Session::framesBehind() const {
    const std::int64_t halfTrip = rtt_ ? static_cast<std::int64_t>(*rtt_ * 60 / 2000) : 0;
    // The other's inputs run inputDelay_ frames ahead of its frame, as ours do.
    return static_cast<std::int64_t>(theirFrame_) - inputDelay_ + halfTrip - static_cast<std::int64_t>(frame_);
}

bool Session::tooFarAhead() const {
    if (frame_ >= otherKnown_ + kMaxAhead) return true;
    if (frame_ % kSyncEvery != 0 || otherKnown_ == 0) return false;
    return -framesBehind() > kLeadFrames;
}

bool Session::advance(const Input& own, double) {
    settle();
    if (tooFarAhead()) {
        ++stats_.stalls;
        return false;
    }
    own_.push_back(own);
    stepFrame(frame_);
    ++frame_;
    confirm();
    return true;
}

// Host: settled is every frame whose inputs are both known.
void Session::confirm() {
    if (role_ != Role::Host) return;
    const std::uint32_t c = std::min(frame_, otherKnown_);
    if (c <= confirmedFrame_) return;
    confirmedFrame_ = c;
    if (c == frame_)
        sim_.save(confirmed_);
    else
        confirmed_ = history_[c % kHistory];
}

std::vector<std::vector<std::uint8_t>> Session::outgoing(double nowMs) {
    std::vector<std::vector<std::uint8_t>> out;
    if (frame_ > 0) {
        protocol::Inputs m;
        // From the oldest frame the other lacks; when it holds them all, the newest again,
        // which carries the acknowledgement and the times.
        const auto held = static_cast<std::uint32_t>(own_.size());
        m.first = std::min(otherAck_, held - 1);
        const std::uint32_t last = std::min<std::uint32_t>(held, m.first + protocol::kMaxInputs);
        m.inputs.assign(own_.begin() + m.first, own_.begin() + last);
        m.ack = otherKnown_;
        m.stamp = static_cast<std::uint32_t>(nowMs) + 1;
        m.echo = stampIn_;
        m.held = stampInAt_ < 0 ? 0 : static_cast<std::uint16_t>(std::clamp(nowMs - stampInAt_, 0.0, 60000.0));
        out.push_back(protocol::encode(m));
    }
    if (role_ == Role::Host && nowMs - lastStateMs_ >= kStateEveryMs && !confirmed_.empty() &&
        confirmed_.size() <= protocol::kMaxStateBytes) {
        lastStateMs_ = nowMs;
        out.push_back(protocol::encode(protocol::State{confirmedFrame_, fnv(confirmed_), confirmed_}));
    }
    for (OutControl& c : controlsOut_)
        if (nowMs - c.sentMs >= kControlRepeatMs) {
            c.sentMs = nowMs;
            out.push_back(protocol::encode(c.c));
        }
    for (const protocol::Control& a : acksOut_) out.push_back(protocol::encode(a));
    acksOut_.clear();
    return out;
}

void Session::receive(std::span<const std::uint8_t> bytes, double nowMs) {
    const std::optional<protocol::Message> m = protocol::decode(bytes);
    if (!m) {
        ++stats_.malformed;
        return;
    }
    if (const auto* in = std::get_if<protocol::Inputs>(&*m)) {
        // The other always starts from what we told it we hold and acknowledges no more
        // than we sent: anything else is a message of an earlier match (a rematch's first
        // moments), whose frames and acknowledgement must not count here.
        if (in->first > otherKnown_ || in->ack > own_.size()) {
            ++stats_.stale;
            return;
        }
        // Only what continues what we hold, and never far past our own frame: an honest
        // other runs at most kMaxAhead past our inputs.
        for (std::uint32_t i = 0; i < in->inputs.size(); ++i) {
            const std::uint32_t f = in->first + i;
            if (f < otherKnown_) continue;
            if (f > otherKnown_ || f > frame_ + kMaxAhead) break;
            other_.push_back(in->inputs[i]);
            ++otherKnown_;
            const std::uint32_t floor = role_ == Role::Guest ? confirmedFrame_ : 0;
            if (f < frame_ && usedOther_[f] != in->inputs[i])
                rollbackFrom_ = std::min(rollbackFrom_, std::max(f, floor));
        }
        theirFrame_ = std::max<std::uint32_t>(theirFrame_, in->first + static_cast<std::uint32_t>(in->inputs.size()));
        otherAck_ = std::max(otherAck_, in->ack);
        // The newest stamp is echoed: one a reordering link brings late would add its lateness
        // to the round trip.
        if (in->stamp > stampIn_) {
            stampIn_ = in->stamp;
            stampInAt_ = nowMs;
        }
        if (in->echo != 0) {
            const double sample = nowMs - (static_cast<double>(in->echo) - 1) - in->held;
            if (sample >= 0 && sample < 10000) rtt_ = rtt_ ? *rtt_ * 0.875 + sample * 0.125 : sample;
        }
    } else if (const auto* st = std::get_if<protocol::State>(&*m)) {
        // Only a guest adopts, only newer states, and only of frames it has run.
        if (fnv(st->bytes) != st->checksum) {
            ++stats_.malformed;
            return;
        }
        const bool newer = st->frame > confirmedFrame_ && (!pendingState_ || st->frame > pendingState_->frame);
        if (role_ == Role::Guest && newer && st->frame <= frame_) pendingState_ = *st;
    } else if (const auto* c = std::get_if<protocol::Control>(&*m)) {
        if (c->type == protocol::ControlType::Ack) {
            std::erase_if(controlsOut_, [&](const OutControl& o) { return o.c.seq == c->seq; });
            return;
        }
        acksOut_.push_back({protocol::ControlType::Ack, c->seq});
        if (std::find(seenSeqs_.begin(), seenSeqs_.end(), c->seq) != seenSeqs_.end()) return;
        // A handful a match; a flood of new numbers is not a game's.
        if (seenSeqs_.size() >= 1024) return;
        seenSeqs_.push_back(c->seq);
        // A pause and the resume after it may cross on the way: the older is no news.
        const bool pauseOrResume = c->type == protocol::ControlType::Pause || c->type == protocol::ControlType::Resume;
        if (pauseOrResume && c->seq < pauseSeq_) return;
        if (pauseOrResume) pauseSeq_ = c->seq;
        controlsIn_.push_back(c->type);
    }
}

void Session::sendControl(protocol::ControlType type) { controlsOut_.push_back({{type, nextSeq_++}}); }

std::vector<protocol::ControlType> Session::takeControls() { return std::exchange(controlsIn_, {}); }

}  // namespace rk::net
