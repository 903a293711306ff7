/*
 * Keeps one player in a room as a small state machine in Impl. start() clears the old state and
 * opens a link; update() polls it, sends the pending request once it opens, and passes texts to
 * onText(), whose answers move the state on. asking names the request in flight, inRoom says a
 * room is held, and dropped says the own link to it was lost and is being retried. Binary messages
 * and events queue up until taken. Time comes only from update(), so timeouts, retries and pings
 * advance only while it is called.
 */
#include "net/room_client.hpp"

#include <algorithm>
#include <climits>
#include <map>

#include "engine/flat_json.hpp"
#include "net/wire.hpp"

namespace rk::net {

namespace {

using Message = engine::Params;
constexpr const char* kEventData = "data.";  // an event's members, in the message

constexpr double kAnswerWithinMs = 8000;  // a create, join or resume unanswered this long failed
constexpr double kGraceMs = 20000;        // the server holds a dropped player's place this long
constexpr double kPingEveryMs = 1000;
constexpr int kMaxPingsOut = 8;  // pings waiting for their pong; older ones are forgotten
// Waits before each new try to reach the server again after our connection dropped.
constexpr double kRetryMs[] = {0, 500, 1000, 2000, 3000};

// A reason not in the table, or a missing one, counts as Malformed, so a refusal never turns into
// None.
RoomError errorOf(const std::string& reason) {
    static const std::map<std::string, RoomError> known = {
        {"not_found", RoomError::NotFound},  {"expired", RoomError::Expired}, {"full", RoomError::Full},
        {"version", RoomError::Version},     {"rate", RoomError::Rate},       {"too_big", RoomError::TooBig},
        {"malformed", RoomError::Malformed},
    };
    const auto it = known.find(reason);
    return it == known.end() ? RoomError::Malformed : it->second;
}

std::string text(const Message& j, const char* key) { return j.text(key, ""); }

}  // namespace

struct RoomClient::Impl {
    Connect connect;
    std::string build;

    // One request at a time. JoinCode and JoinId both go out as "join" and differ only in the
    // field they carry.
    enum class Ask { None, Create, JoinCode, JoinId, Resume };
    std::unique_ptr<engine::OnlineLink> link;
    Ask asking = Ask::None;  // the request waiting for its answer (sent once the link opens)
    std::string askFor;      // the code or id of a join
    double askedAt = -1;     // when the request started (-1: at the next update)
    bool inRoom = false;
    bool leaving = false;
    Role role = Role::Host;
    PeerState peer = PeerState::Absent;
    RoomError error = RoomError::None;
    std::string code, id, token;

    // Our own dropped connection, while in the room.
    bool dropped = false;
    double droppedAt = 0;
    int tries = 0;  // reconnections started since it dropped
    double nextTryAt = 0;
    bool peerLost = false;  // the other's drop, as the server told us
    double peerLostAt = 0;
    double now = 0;

    int pingN = 0;
    double nextPingAt = 0;
    std::map<int, double> pingsOut;  // n -> sent at
    std::optional<double> rtt;

    std::vector<std::string> binary;
    std::vector<engine::Params> events;
    // A member so that its storage is reused from one update to the next.
    std::vector<engine::LinkEvent> polled;

    // Without an open link the message is dropped, not queued. Requests get through because
    // update() sends them on the Opened event.
    void send(const Message& j) {
        if (link && link->isOpen()) link->sendText(engine::flatJsonText(j));
    }
    // Pings sent on the old link are forgotten with it, so the next link starts with none waiting.
    // Does nothing harmful when there is no link.
    void dropLink() {
        if (link) link->close();
        link.reset();
        pingsOut.clear();
    }
    void start(Ask a, std::string what) {
        dropLink();
        inRoom = false;
        leaving = false;
        dropped = peerLost = false;
        tries = 0;
        code.clear();
        id.clear();
        token.clear();
        rtt.reset();
        peer = PeerState::Absent;
        error = RoomError::None;
        asking = a;
        askFor = std::move(what);
        askedAt = -1;
        // Comes last: with no link, fail() must set the error and clear asking after the resets
        // above, not before them.
        link = connect ? connect() : nullptr;
        if (!link) fail(RoomError::Unreachable);
    }
    // Ends the request and the room together. It also destroys the link, possibly from inside
    // update()'s event loop, which is why that loop tests link before each event. peer, code, id
    // and token keep their values.
    void fail(RoomError e) {
        error = e;
        asking = Ask::None;
        inRoom = false;
        dropped = false;
        dropLink();
    }
    // Runs on each Opened event, for a first connection and a reconnection alike. A resume
    // identifies the player by the room id and the token from the created or joined answer.
    void sendRequest() {
        Message j;
        switch (asking) {
            case Ask::Create:
                j = {{"t", "create"}, {"v", wire::kVersion}, {"build", build}};
                break;
            case Ask::JoinCode:
                j = {{"t", "join"}, {"v", wire::kVersion}, {"build", build}, {"code", askFor}};
                break;
            case Ask::JoinId:
                j = {{"t", "join"}, {"v", wire::kVersion}, {"build", build}, {"id", askFor}};
                break;
            case Ask::Resume:
                j = {{"t", "resume"}, {"id", id}, {"token", token}};
                break;
            case Ask::None:
                return;
        }
        send(j);
    }

    void onText(const std::string& t) {
        const std::optional<Message> read = engine::readFlatJson(t);
        if (!read) return;
        const Message& j = *read;
        const std::string type = text(j, "t");
        if (type == "created" || type == "joined") {
            // An answer that comes when no create or join is waiting is ignored, so it cannot put
            // the player into a room.
            if (asking != Ask::Create && asking != Ask::JoinCode && asking != Ask::JoinId) return;
            code = text(j, "code");
            id = text(j, "id");
            token = text(j, "token");
            role = type == "created" ? Role::Host : Role::Guest;
            // A guest enters a room its host already made; a host stays alone until a "peer"
            // message says otherwise.
            peer = role == Role::Host ? PeerState::Absent : PeerState::Present;
            asking = Ask::None;
            inRoom = true;
            error = RoomError::None;
            // Makes the first ping due in this same update, as the ping step comes after the
            // polling.
            nextPingAt = now;
        } else if (type == "resumed") {
            if (asking != Ask::Resume) return;
            // An answer without a code keeps the one already known; likewise the role changes only
            // when it is named below.
            if (const std::string c = text(j, "code"); !c.empty()) code = c;
            asking = Ask::None;
            dropped = false;
            tries = 0;
            const std::string r = text(j, "role");
            if (r == "host") role = Role::Host;
            if (r == "guest") role = Role::Guest;
            nextPingAt = now;
        } else if (type == "peer") {
            const std::string s = text(j, "state");
            if (s == "joined" || s == "back") {
                peer = PeerState::Present;
                peerLost = false;
            } else if (s == "lost") {
                peer = PeerState::Lost;
                // A repeated "lost" keeps the first time: told at 5000 and again at 7000, the loss
                // still dates from 5000.
                if (!peerLost) peerLostAt = now;
                peerLost = true;
            } else if (s == "left") {
                peer = PeerState::Left;
                peerLost = false;
            }
        } else if (type == "event") {
            engine::Params data;
            const std::string_view prefix = kEventData;
            // Undoes sendEvent()'s prefix: "data.rematch" becomes "rematch", while keys of the
            // envelope such as "t" are left out.
            for (const auto& [key, value] : j)
                if (key.starts_with(prefix)) data.set(key.substr(prefix.size()), value);
            if (!data.empty()) events.push_back(std::move(data));
        } else if (type == "pong") {
            const auto n = j.wholeNumber("n", INT_MAX);
            if (!n) return;
            const auto it = pingsOut.find(static_cast<int>(*n));
            if (it == pingsOut.end()) return;
            // Both times are those of update() calls, so the result includes the wait for the next
            // poll.
            rtt = now - it->second;
            // Older pings go along with the answered one: with 3, 4 and 5 out, a pong for 4 leaves
            // only 5, and a late pong for 3 is ignored.
            pingsOut.erase(pingsOut.begin(), std::next(it));
        } else if (type == "error") {
            const RoomError e = errorOf(text(j, "reason"));
            const std::string of = text(j, "of");
            if (of == "create" || of == "join") {
                // Also a waiting host's room that expired unjoined.
                if (asking == Ask::Create || asking == Ask::JoinCode || asking == Ask::JoinId ||
                    (of == "create" && inRoom && role == Role::Host && peer == PeerState::Absent))
                    fail(e);
            } else if (of == "resume") {
                // The room is gone (the grace ran out, or the other left): we are out of it.
                if (asking == Ask::Resume) fail(e);
            } else {
                error = e;  // a message of ours the server refused; the room goes on
            }
        }
    }

    // Also reached when a reconnection closes again. droppedAt then keeps the first drop's time,
    // so failed tries do not extend the grace. Clearing asking ends the broken resume and leaves
    // update() free to start another.
    void onClosed() {
        link.reset();
        pingsOut.clear();
        if (leaving) return;
        if (inRoom) {
            if (!dropped) droppedAt = now;
            dropped = true;
            asking = Ask::None;
            // Indexed by the tries so far and held at the last entry: 0 tries wait 0 ms, 1 waits
            // 500, and 4 or more wait 3000.
            nextTryAt = now + kRetryMs[std::min<int>(tries, std::size(kRetryMs) - 1)];
        } else if (asking != Ask::None) {
            fail(RoomError::Unreachable);
        }
    }

    void update(double nowMs) {
        // Set before polling, because onText() and onClosed() date what they record with it.
        // Polling in turn comes before the timeout check, so an answer that arrives in the same
        // update still counts.
        now = nowMs;
        if (askedAt < 0 && asking != Ask::None) askedAt = now;
        if (link) {
            polled.clear();
            link->poll(polled);
            for (auto& e : polled) {
                if (!link) break;  // an answer above ended the link
                switch (e.kind) {
                    case engine::LinkEvent::Kind::Opened:
                        sendRequest();
                        break;
                    case engine::LinkEvent::Kind::Text:
                        onText(e.data);
                        break;
                    case engine::LinkEvent::Kind::Binary:
                        binary.push_back(std::move(e.data));
                        break;
                    // Nothing to record: direct() asks the link itself.
                    case engine::LinkEvent::Kind::DirectOpened:
                    case engine::LinkEvent::Kind::DirectClosed:
                        break;
                    case engine::LinkEvent::Kind::Closed:
                        onClosed();
                        break;
                }
            }
        }
        // An unanswered request: the server is out of reach (or the resume below is retried).
        if (asking != Ask::None && askedAt >= 0 && now - askedAt > kAnswerWithinMs) {
            // A silent resume does not end the room. Dropping the link and making the next try due
            // now lets the block below reconnect in this same update, unless the grace is over.
            if (asking == Ask::Resume) {
                dropLink();
                asking = Ask::None;
                nextTryAt = now;
            } else {
                fail(RoomError::Unreachable);
            }
        }
        // Our own connection dropped: try again until the room's grace is over.
        if (inRoom && dropped && !link) {
            // Checked only while there is no link, so a resume already under way at 20 s may still
            // be answered or time out first. peer is set by hand because fail() leaves it alone.
            if (now - droppedAt >= kGraceMs) {
                fail(RoomError::Unreachable);
                peer = PeerState::Left;
            } else if (now >= nextTryAt) {
                // Counted before connecting, so a connect that yields no link lengthens the wait
                // too: the first such failure waits 500 ms.
                ++tries;
                link = connect ? connect() : nullptr;
                if (link) {
                    // Only marks the resume as pending; it is sent when the new link reports
                    // Opened.
                    asking = Ask::Resume;
                    askedAt = now;
                } else {
                    nextTryAt = now + kRetryMs[std::min<int>(tries, std::size(kRetryMs) - 1)];
                }
            }
        }
        // No pings until the room is confirmed and the link is open: send() would drop them, yet
        // they would be noted as waiting.
        if (inRoom && asking == Ask::None && link && link->isOpen() && now >= nextPingAt) {
            nextPingAt = now + kPingEveryMs;
            // Never reset, even for a new room, so a late pong cannot match a newer ping.
            ++pingN;
            pingsOut[pingN] = now;
            while (pingsOut.size() > kMaxPingsOut) pingsOut.erase(pingsOut.begin());
            send({{"t", "ping"}, {"n", pingN}});
        }
    }
};

// Opens no link; the first create or join does. With an empty connect such a request fails as
// Unreachable.
RoomClient::RoomClient(Connect connect, std::string build) : impl_(std::make_unique<Impl>()) {
    impl_->connect = std::move(connect);
    impl_->build = std::move(build);
}

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
RoomClient::~RoomClient() = default;

void RoomClient::create() { impl_->start(Impl::Ask::Create, {}); }

void RoomClient::joinByCode(const std::string& code) {
    // What the player typed: spaces gone, letters as the server writes them.
    std::string c;
    // Only a to z are raised and other characters stay: "ab-c 12" becomes "ABC12". Length and
    // validity are left to the server's answer.
    for (const char ch : code)
        if (ch != ' ' && ch != '-') c += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    impl_->start(Impl::Ask::JoinCode, c);
}

void RoomClient::joinById(const std::string& id) { impl_->start(Impl::Ask::JoinId, id); }

// The message must go out before dropLink(), which closes the link it travels on. While our
// connection is down, send() drops it and only the local state ends.
void RoomClient::leave() {
    Impl& i = *impl_;
    if (i.inRoom && !i.token.empty()) i.send({{"t", "leave"}, {"token", i.token}});
    i.leaving = true;
    i.inRoom = false;
    i.asking = Impl::Ask::None;
    i.dropped = false;
    i.dropLink();
}

void RoomClient::update(double nowMs) { impl_->update(nowMs); }

// Messages given while the link is down are lost, not kept for later; Session copes by sending
// inputs again until they are acknowledged.
void RoomClient::sendBinary(std::span<const std::uint8_t> bytes) {
    if (impl_->inRoom && impl_->link && impl_->link->isOpen()) impl_->link->sendBinary(bytes);
}

std::vector<std::string> RoomClient::takeBinary() { return std::exchange(impl_->binary, {}); }

void RoomClient::sendEvent(const engine::Params& event) {
    Impl& i = *impl_;
    if (!i.inRoom || event.empty()) return;
    Message m{{"t", "event"}, {"token", i.token}};
    // The prefix keeps an event's own "t" or "token" from replacing the envelope's.
    for (const auto& [key, value] : event) m.set(kEventData + key, value);
    i.send(m);
}

std::vector<engine::Params> RoomClient::takeEvents() { return std::exchange(impl_->events, {}); }

bool RoomClient::inRoom() const { return impl_->inRoom; }
// An open link is not enough: while reconnecting it opens before the server answers "resumed", and
// dropped stays set until then.
bool RoomClient::connected() const { return impl_->link && impl_->link->isOpen() && !impl_->dropped; }
bool RoomClient::direct() const { return impl_->link && impl_->link->isDirect(); }
Role RoomClient::role() const { return impl_->role; }
PeerState RoomClient::peer() const { return impl_->peer; }
RoomError RoomClient::error() const { return impl_->error; }
const std::string& RoomClient::code() const { return impl_->code; }
const std::string& RoomClient::id() const { return impl_->id; }
std::optional<double> RoomClient::rttMs() const { return impl_->rtt; }

// With both players lost the earlier time counts: ours at 7000 and theirs at 5000 give 5000.
double RoomClient::lostSinceMs() const {
    const Impl& i = *impl_;
    if (i.dropped && i.peerLost) return std::min(i.droppedAt, i.peerLostAt);
    if (i.dropped) return i.droppedAt;
    return i.peerLost ? i.peerLostAt : 0;
}

}  // namespace rk::net
