/*
 * Keeps the rooms of one process in memory and moves their two seats through empty, here, lost and
 * left. Requests reach handle, which creates, joins, resumes or leaves a room or passes signals
 * on, while relay carries binary messages straight to the other seat. A dropped connection only
 * marks its seat lost; tick later ends the seat once the grace is over, so it must keep being
 * called. The room map owns the rooms and connections hold bare pointers into it, so a pointer has
 * to be cleared before its room is erased. Removed rooms leave a tombstone that lets later
 * requests hear "expired" instead of "not found".
 */
#include "rooms.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace rk::server {

using nlohmann::json;

void osRandom(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // getrandom may be interrupted or fill only part of the buffer, so the loop carries on
        // from the bytes already written.
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0 && errno == EINTR) continue;
        // No randomness means no safe ids or tokens: better to stop than to hand out guessable ones.
        if (n <= 0) throw std::runtime_error("rinkora-server: the OS gives no random bytes");
        done += static_cast<std::size_t>(n);
    }
}

// Tokens compared in time independent of where they first differ.
bool sameSecret(const std::string& a, const std::string& b) {
    // Two empty strings do not match either: a seat nobody has taken has an empty token, and a
    // resume with an empty token must not claim it.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Two characters a byte, high half first: 16 bytes make the 32-character ids and tokens used here.
std::string randomHex(const RandomFill& random, std::size_t bytes) {
    std::vector<std::uint8_t> raw(bytes);
    random(raw);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : raw) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

std::string drawCode(const RandomFill& random) {
    constexpr std::string_view alphabet = kCodeAlphabet;
    const std::size_t n = alphabet.size();
    // With the 31 characters of the alphabet, 256 % 31 is 8, so bytes from 248 up are thrown away;
    // kept, they would make the first 8 characters likelier than the rest.
    const std::size_t below = 256 - 256 % n;  // an even share for every character
    std::string code;
    std::uint8_t raw[32];
    random(raw);
    for (std::uint8_t b : raw)
        if (code.size() < 6 && b < below) code += alphabet[b % n];
    // Shorter than six characters when too few of the 32 bytes were in range; newCode checks the
    // length and draws again.
    return code;
}

Rooms::Rooms(const Limits& limits, json ice, Outbox& out, RandomFill random)
    : Intake(limits, std::move(ice), out, std::move(random)) {}

Rooms::~Rooms() = default;

// The connection must be seated, since its room is used unchecked. A message for a player who is
// not here is counted and dropped, not kept for their return.
void Rooms::relay(ConnId /*c*/, Conn& conn, std::span<const std::uint8_t> message) {
    const Seat& other = conn.room->seats[1 - conn.seat];
    if (other.state != Seat::State::Here) {
        ++counters_.dropped;
        return;
    }
    ++counters_.relayed;
    out_.sendBinary(other.conn, message);
}

void Rooms::closed(ConnId c, double nowMs) {
    auto it = conns_.find(c);
    if (it == conns_.end()) return;
    Conn& conn = it->second;
    if (Room* room = conn.room) {
        // The seat keeps its token, which is what lets resume claim it again; lostAtMs starts the
        // grace that tick measures.
        Seat& seat = room->seats[conn.seat];
        seat.state = Seat::State::Lost;
        seat.conn = 0;
        seat.lostAtMs = nowMs;
        tellOther(*room, conn.seat, peerMessage("lost"));
    }
    forget(it);
}

void Rooms::handle(ConnId c, Conn& conn, const Request& r, double nowMs) {
    using T = Request::Type;
    switch (r.type) {
        case T::Create:
            create(c, conn, r, nowMs);
            return;
        case T::Join:
            join(c, conn, r, nowMs);
            return;
        case T::Resume:
            resume(c, conn, r, nowMs);
            return;
        case T::Signal:
        case T::Event: {
            const char* t = r.type == T::Signal ? "signal" : "event";
            // Being seated is not enough: the request must also carry the seat's own token.
            if (!seatOf(conn, r.token)) return refuse(c, Reason::NotFound, t);
            tellOther(*conn.room, conn.seat, write(json{{"t", t}, {"data", r.data}}));
            return;
        }
        case T::Leave:
            if (!seatOf(conn, r.token)) return refuse(c, Reason::NotFound, "leave");
            leaveSeat(conn);
            return;
        case T::Ping:
            out_.sendText(c, write(json{{"t", "pong"}, {"n", r.n}}));
            return;
    }
}

void Rooms::create(ConnId c, Conn& conn, const Request& r, double nowMs) {
    Address& a = *conn.addr;
    // Both allowances are asked before either answer is looked at, so a refusal by one does not
    // skip the other. The limits are per minute and the clock in milliseconds, hence the 60000.
    const bool mine = conn.creates.take(nowMs, limits_.createsPerMinute / 60000, limits_.createBurst);
    const bool theirs = a.creates.take(nowMs, limits_.addressCreatesPerMinute / 60000, limits_.addressCreateBurst);
    if (!mine || !theirs || rooms_.size() >= limits_.maxRooms) {
        ++counters_.rateLimited;
        return refuse(c, Reason::Rate, "create");
    }
    std::string code = newCode();
    if (code.empty()) return refuse(c, Reason::Rate, "create");
    std::string id = randomHex(random_, 16);
    if (rooms_.count(id) || tombstones_.count(id)) return refuse(c, Reason::Rate, "create");  // 2^-128
    // Left only after every check has passed, so a refused create keeps the player in the room
    // they had.
    if (conn.room) leaveSeat(conn);

    auto room = std::make_unique<Room>();
    room->code = code;
    room->id = id;
    room->v = r.v;
    room->build = r.build;
    room->createdMs = nowMs;
    Seat& host = room->seats[0];
    host.state = Seat::State::Here;
    host.token = randomHex(random_, 16);
    host.conn = c;
    conn.room = room.get();
    conn.seat = 0;
    codes_[code] = id;
    // Moving the pointer into the map does not move the room itself, so this reference and
    // conn.room stay good.
    Room& made = *room;
    rooms_[id] = std::move(room);
    ++counters_.roomsMade;
    out_.sendText(c, write(seated(made, 0, "created")));
}

void Rooms::join(ConnId c, Conn& conn, const Request& r, double /*nowMs*/) {
    Room* room = nullptr;
    bool gone = false;
    if (!r.code.empty()) {
        // at() relies on codes_ and rooms_ changing together: create fills both and removeRoom
        // erases from both.
        if (auto it = codes_.find(r.code); it != codes_.end())
            room = rooms_.at(it->second).get();
        else
            gone = deadCodes_.count(r.code) > 0;
    } else if (auto it = rooms_.find(r.id); it != rooms_.end()) {
        room = it->second.get();
    } else {
        gone = tombstones_.count(r.id) > 0;
    }
    if (!room) return refuse(c, gone ? Reason::Expired : Reason::NotFound, "join");
    // Only a guest seat never taken can be joined; one that is lost or left stays closed to
    // newcomers. The host's own connection is turned away as well.
    if (room->seats[1].state != Seat::State::Empty || room->seats[0].conn == c) return refuse(c, Reason::Full, "join");
    if (r.v != room->v || r.build != room->build) return refuse(c, Reason::Version, "join");
    // This is a different room from the one being joined, because a player already in that one was
    // refused as full above. Leaving may erase the old room but cannot touch the new one.
    if (conn.room) leaveSeat(conn);

    Seat& guest = room->seats[1];
    guest.state = Seat::State::Here;
    guest.token = randomHex(random_, 16);
    guest.conn = c;
    conn.room = room;
    conn.seat = 1;
    out_.sendText(c, write(seated(*room, 1, "joined")));
    tellOther(*room, 1, peerMessage("joined"));
    // A lost host gets no word of the join, so the guest is told at once that nobody is there yet.
    if (room->seats[0].state == Seat::State::Lost) out_.sendText(c, peerMessage("lost"));
}

void Rooms::resume(ConnId c, Conn& conn, const Request& r, double /*nowMs*/) {
    auto it = rooms_.find(r.id);
    if (it == rooms_.end()) {
        auto t = tombstones_.find(r.id);
        // Only someone holding one of the dead room's tokens learns that it existed; others get
        // the same answer as for an unknown id.
        const bool known = t != tombstones_.end() &&
                           (sameSecret(t->second.tokens[0], r.token) || sameSecret(t->second.tokens[1], r.token));
        return refuse(c, known ? Reason::Expired : Reason::NotFound, "resume");
    }
    Room& room = *it->second;
    int s = -1;
    for (int i = 0; i < 2; ++i)
        if (sameSecret(room.seats[i].token, r.token)) s = i;
    if (s < 0) return refuse(c, Reason::NotFound, "resume");
    Seat& seat = room.seats[s];
    if (seat.state == Seat::State::Left) return refuse(c, Reason::Expired, "resume");

    // The claimed seat is here or lost at this point, so the room outlives this even when the
    // connection gives up the other seat of the same room.
    if (conn.room && (conn.room != &room || conn.seat != s)) leaveSeat(conn);
    // The same player on a new connection, before the server saw the old one drop.
    if (seat.state == Seat::State::Here && seat.conn != c) {
        // Detached before the close, or closed() for the old connection would mark the seat lost
        // just after the new one took it.
        if (auto old = conns_.find(seat.conn); old != conns_.end()) old->second.room = nullptr;
        out_.close(seat.conn);
    }
    // Read before the state is overwritten. When a live connection is merely replaced, the other
    // player never heard of a loss and is not told "back".
    const bool wasLost = seat.state == Seat::State::Lost;
    seat.state = Seat::State::Here;
    seat.conn = c;
    conn.room = &room;
    conn.seat = s;
    json answer = seated(room, s, "resumed");
    answer.erase("token");
    out_.sendText(c, write(answer));
    if (wasLost) tellOther(room, s, peerMessage("back"));
    // The returning player may have missed news while away, so the other seat's present state is
    // sent again.
    switch (room.seats[1 - s].state) {
        case Seat::State::Here:
            out_.sendText(c, peerMessage("joined"));
            break;
        case Seat::State::Lost:
            out_.sendText(c, peerMessage("lost"));
            break;
        case Seat::State::Left:
            out_.sendText(c, peerMessage("left"));
            break;
        case Seat::State::Empty:
            break;
    }
}

Rooms::Seat* Rooms::seatOf(Conn& conn, const std::string& token) {
    if (!conn.room) return nullptr;
    Seat& seat = conn.room->seats[conn.seat];
    return seat.state == Seat::State::Here && sameSecret(seat.token, token) ? &seat : nullptr;
}

void Rooms::leaveSeat(Conn& conn) {
    Room* room = conn.room;
    // Cleared first, because seatGone may destroy the room.
    conn.room = nullptr;
    if (room) seatGone(*room, conn.seat);
}

// Ends a seat for good, by a leave or by the end of its grace. The room may be gone on return, so
// callers must not use it afterwards.
void Rooms::seatGone(Room& room, int s) {
    Seat& seat = room.seats[s];
    seat.state = Seat::State::Left;
    seat.conn = 0;
    tellOther(room, s, peerMessage("left"));
    // An empty guest seat does not hold a room open: a host who leaves before anyone joins ends
    // it.
    for (const Seat& each : room.seats)
        if (each.state == Seat::State::Here || each.state == Seat::State::Lost) return;
    removeRoom(room, /*expired=*/false, -1);
}

void Rooms::removeRoom(Room& room, bool expired, double nowMs) {
    if (expired)
        ++counters_.roomsExpired;
    else
        ++counters_.roomsFinished;
    // Players still seated lose their pointer to the room before it is erased.
    for (Seat& seat : room.seats)
        if (seat.state == Seat::State::Here)
            if (auto c = conns_.find(seat.conn); c != conns_.end()) c->second.room = nullptr;
    // Kept a while (bounded in count) to tell a late comer the room is gone, not unknown.
    while (!tombstoneOrder_.empty() && tombstones_.size() >= limits_.maxRooms) {
        auto t = tombstones_.find(tombstoneOrder_.front());
        if (t != tombstones_.end()) {
            if (auto d = deadCodes_.find(t->second.code); d != deadCodes_.end() && d->second == t->first)
                deadCodes_.erase(d);
            tombstones_.erase(t);
        }
        tombstoneOrder_.pop_front();
    }
    // A negative time means the caller had no clock at hand; the last tick's time stands in.
    if (nowMs < 0) nowMs = lastTickMs_;
    Tombstone& t = tombstones_[room.id];
    t.code = room.code;
    // Kept so that resume can recognise the room's former players.
    t.tokens = {room.seats[0].token, room.seats[1].token};
    t.untilMs = nowMs + limits_.tombstoneSeconds * 1000;
    tombstoneOrder_.push_back(room.id);
    deadCodes_[room.code] = room.id;
    codes_.erase(room.code);
    const std::string id = room.id;  // room dies with the erase
    rooms_.erase(id);
}

void Rooms::tellOther(Room& room, int seat, const std::string& message) {
    const Seat& other = room.seats[1 - seat];
    if (other.state == Seat::State::Here) out_.sendText(other.conn, message);
}

void Rooms::tick(double nowMs) {
    lastTickMs_ = nowMs;
    // Gathered first and handled after the loop, since ending a seat can erase from the map being
    // walked.
    std::vector<std::pair<std::string, int>> outOfGrace;
    std::vector<std::string> expired;
    for (auto& [id, room] : rooms_) {
        for (int s = 0; s < 2; ++s) {
            const Seat& seat = room->seats[s];
            if (seat.state == Seat::State::Lost && nowMs - seat.lostAtMs >= limits_.graceSeconds * 1000)
                outOfGrace.emplace_back(id, s);
        }
        // Counted from creation, so an unjoined room expires whether its host is connected or
        // lost.
        if (room->seats[1].state == Seat::State::Empty && nowMs - room->createdMs >= limits_.roomExpirySeconds * 1000)
            expired.push_back(id);
    }
    for (auto& [id, s] : outOfGrace)
        if (auto it = rooms_.find(id); it != rooms_.end()) seatGone(*it->second, s);
    for (auto& id : expired) {
        auto it = rooms_.find(id);
        // An unjoined room whose lost host ran out of grace in this same tick is in both lists and
        // was already removed above.
        if (it == rooms_.end()) continue;
        const Seat& host = it->second->seats[0];
        if (host.state == Seat::State::Here) out_.sendText(host.conn, errorMessage(Reason::Expired, "create"));
        removeRoom(*it->second, /*expired=*/true, nowMs);
    }

    closeIdle(nowMs);
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        const Address& a = it->second;
        // An address is forgotten only once its allowances are full again; dropped sooner, it
        // would come back with a fresh burst.
        const bool rested =
            a.connections == 0 &&
            a.messages.full(nowMs, limits_.addressMessagesPerSecond / 1000, limits_.addressMessageBurst) &&
            a.creates.full(nowMs, limits_.addressCreatesPerMinute / 60000, limits_.addressCreateBurst);
        it = rested ? addresses_.erase(it) : std::next(it);
    }
    while (!tombstoneOrder_.empty()) {
        auto t = tombstones_.find(tombstoneOrder_.front());
        if (t != tombstones_.end()) {
            // Tombstones are queued in order of removal and all last equally long, so the first
            // one still in force ends the sweep.
            if (t->second.untilMs > nowMs) break;
            if (auto d = deadCodes_.find(t->second.code); d != deadCodes_.end() && d->second == t->first)
                deadCodes_.erase(d);
            tombstones_.erase(t);
        }
        tombstoneOrder_.pop_front();
    }
}

std::string Rooms::newCode() {
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string code = drawCode(random_);
        // Codes of recently dead rooms are passed over too, so an old invitation does not lead
        // into a stranger's room. After 64 failed draws the result is empty and create refuses.
        if (code.size() == 6 && !codes_.count(code) && !deadCodes_.count(code)) return code;
    }
    return {};
}

// Carries the seat's secret token, so it may go only to the player in that seat; resume strips the
// token, which its caller has just shown.
json Rooms::seated(const Room& room, int seat, std::string_view t) {
    return json{{"t", t},
                {"code", room.code},
                {"id", room.id},
                {"token", room.seats[seat].token},
                {"role", seat == 0 ? "host" : "guest"},
                {"ice", iceNow()}};
}

}  // namespace rk::server
