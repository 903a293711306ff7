/*
 * Lets players in one room sit on different server processes, with Redis as the shared directory
 * and the road between them. Lua scripts change a room's state atomically, and each connection
 * keeps a local copy of its own seat and of the other seat's state and place. Messages go straight
 * to a connection on the same process, or as envelopes batched into a PUBLISH to the other
 * process's channel, and both ways end in act(). A regular tick renews the heartbeat, finds dead
 * peers, ends rooms and shares the per-address counts. connect() has to succeed before any of this
 * works across processes.
 */
#include "redis_rooms.hpp"

// hiredis, and its libuv adapter (a C header of static functions)
#include <hiredis/adapters/libuv.h>
#include <hiredis/hiredis.h>
#include <hiredis/sds.h>

#include <chrono>
#include <cmath>
#include <set>

namespace rk::server {

using nlohmann::json;

namespace {

// Wall-clock time, because these values are stored in Redis and compared by other processes; the
// nowMs that callers pass in is used for intervals within this process.
double unixMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Redis wants whole numbers for its time-outs, and std::to_string on a double would give
// "3000.000000"; rounding first gives "3000".
std::string num(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

// Shared by the scripts. A seat's tokens are kept as their SHA-1 (compared as such: no
// token in Redis in the clear, and no comparison that stops at the first differing byte of
// one). A seat held by a process whose heartbeat has lapsed counts as lost from now.
constexpr const char* kPrelude = R"LUA(
local function alive(loc)
  local proc = string.match(loc or '', '^([^/]+)/')
  return proc ~= nil and redis.call('EXISTS', 'rk:alive:' .. proc) == 1
end
local function tomb(key, ttl)
  local code = redis.call('HGET', key, 'code')
  if ttl <= 0 then
    redis.call('DEL', key)
    if code then redis.call('DEL', 'rk:code:' .. code) end
    return
  end
  redis.call('HSET', key, 'gone', '1', 'hloc', '', 'gloc', '')
  redis.call('PEXPIRE', key, ttl)
  if code then redis.call('PEXPIRE', 'rk:code:' .. code, ttl) end
end
local function check(key, p, now)
  local st = redis.call('HGET', key, p .. 'st')
  if st == 'H' and not alive(redis.call('HGET', key, p .. 'loc')) then
    redis.call('HSET', key, p .. 'st', 'L', p .. 'lost', now)
    return 'L'
  end
  return st
end
local function live(key, ttl)
  redis.call('PEXPIRE', key, ttl)
  local code = redis.call('HGET', key, 'code')
  if code then redis.call('PEXPIRE', 'rk:code:' .. code, ttl) end
end
local function seat(s) if s == '0' then return 'h', 'g' end return 'g', 'h' end
-- The room's key, the seat's and the other's field prefixes, and both seats' state and place,
-- when the seat is held at loc; nil when it is not.
local function heldAt(id, s, loc)
  local key = 'rk:room:' .. id
  local p, q = seat(s)
  local r = redis.call('HMGET', key, p .. 'st', p .. 'loc', q .. 'st', q .. 'loc')
  if r[1] ~= 'H' or r[2] ~= loc then return nil end
  return key, p, q, r
end
)LUA";

// id code v build now expiresAt token loc liveTtl address perMs burst
constexpr const char* kCreate = R"LUA(
local key, ckey = 'rk:room:' .. ARGV[1], 'rk:code:' .. ARGV[2]
if redis.call('EXISTS', key) == 1 or redis.call('EXISTS', ckey) == 1 then return 'taken' end
local bkey = 'rk:rate:c:' .. ARGV[10]
local now, rate, burst = tonumber(ARGV[5]), tonumber(ARGV[11]), tonumber(ARGV[12])
local b = redis.call('HMGET', bkey, 't', 'at')
local t = tonumber(b[1]) or burst
t = math.min(burst, t + math.max(0, now - (tonumber(b[2]) or now)) * rate)
if t < 1 then return 'rate' end
redis.call('HSET', bkey, 't', tostring(t - 1), 'at', ARGV[5])
redis.call('PEXPIRE', bkey, math.ceil(burst / rate) + 1000)
redis.call('HSET', key, 'code', ARGV[2], 'v', ARGV[3], 'build', ARGV[4], 'exp', ARGV[6],
  'htok', redis.sha1hex(ARGV[7]), 'gtok', '', 'hst', 'H', 'gst', 'E', 'hloc', ARGV[8], 'gloc', '',
  'hlost', '0', 'glost', '0', 'gone', '0')
redis.call('SET', ckey, ARGV[1], 'PX', ARGV[9])
redis.call('PEXPIRE', key, ARGV[9])
return 'ok'
)LUA";

// byCode codeOrId v build token loc now liveTtl tombTtl
constexpr const char* kJoin = R"LUA(
local id = ARGV[2]
if ARGV[1] == '1' then
  id = redis.call('GET', 'rk:code:' .. ARGV[2])
  if not id then return {'not_found'} end
end
local key = 'rk:room:' .. id
local r = redis.call('HMGET', key, 'code', 'v', 'build', 'exp', 'gst', 'hloc', 'gone')
if not r[1] then return {'not_found'} end
if r[7] == '1' then return {'expired'} end
local now = tonumber(ARGV[7])
if r[5] == 'E' and now >= tonumber(r[4]) then tomb(key, tonumber(ARGV[9])) return {'expired'} end
if r[5] ~= 'E' or r[6] == ARGV[6] then return {'full'} end
if r[2] ~= ARGV[3] or r[3] ~= ARGV[4] then return {'version'} end
redis.call('HSET', key, 'gtok', redis.sha1hex(ARGV[5]), 'gst', 'H', 'gloc', ARGV[6])
live(key, ARGV[8])
local hst = check(key, 'h', now)
return {'ok', id, r[1], hst, redis.call('HGET', key, 'hloc'), redis.call('HGET', key, 'hlost')}
)LUA";

// id token loc now liveTtl
constexpr const char* kResume = R"LUA(
local key = 'rk:room:' .. ARGV[1]
local r = redis.call('HMGET', key, 'htok', 'gtok', 'gone', 'code')
if not r[4] then return {'not_found'} end
local h = redis.sha1hex(ARGV[2])
local s = nil
if r[1] == h then s = '0' elseif r[2] == h then s = '1' end
if not s then return {'not_found'} end
if r[3] == '1' then return {'expired'} end
local p, q = seat(s)
local st = redis.call('HGET', key, p .. 'st')
if st == 'X' then return {'expired'} end
local old = ''
if st == 'H' then old = redis.call('HGET', key, p .. 'loc') end
local other = check(key, q, tonumber(ARGV[4]))
redis.call('HSET', key, p .. 'st', 'H', p .. 'loc', ARGV[3])
live(key, ARGV[5])
return {'ok', s, r[4], st, old, other, redis.call('HGET', key, q .. 'loc'), redis.call('HGET', key, q .. 'lost')}
)LUA";

// id seat loc now: the seat's connection (at loc) dropped
constexpr const char* kLost = R"LUA(
local key, p, q, r = heldAt(ARGV[1], ARGV[2], ARGV[3])
if not key then return {'no'} end
redis.call('HSET', key, p .. 'st', 'L', p .. 'lost', ARGV[4])
return {'ok', r[3], r[4]}
)LUA";

// id seat loc tombTtl: the seat's player (at loc) leaves
constexpr const char* kLeave = R"LUA(
local key, p, q, r = heldAt(ARGV[1], ARGV[2], ARGV[3])
if not key then return {'no'} end
redis.call('HSET', key, p .. 'st', 'X', p .. 'loc', '')
local ended = '0'
if r[3] == 'E' or r[3] == 'X' then tomb(key, tonumber(ARGV[4])) ended = '1' end
return {'ok', r[3], r[4], ended}
)LUA";

// id seat graceMs now tombTtl: the seat, lost, is out of its grace
constexpr const char* kGrace = R"LUA(
local key = 'rk:room:' .. ARGV[1]
local p, q = seat(ARGV[2])
local r = redis.call('HMGET', key, p .. 'st', p .. 'loc', p .. 'lost', q .. 'st')
if not r[1] then return {'ok'} end
if r[1] ~= 'L' then return {'no', r[1], r[2] or '', r[3] or '0'} end
if tonumber(ARGV[4]) - tonumber(r[3]) < tonumber(ARGV[3]) then return {'no', 'L', '', r[3]} end
redis.call('HSET', key, p .. 'st', 'X')
if r[4] == 'E' or r[4] == 'X' then tomb(key, tonumber(ARGV[5])) end
return {'ok'}
)LUA";

// address proc count ttl: this process's connections from the address; answers their number
// over the processes still alive
constexpr const char* kConnections = R"LUA(
local key = 'rk:conns:' .. ARGV[1]
if ARGV[3] == '0' then redis.call('HDEL', key, ARGV[2]) else redis.call('HSET', key, ARGV[2], ARGV[3]) end
local all = redis.call('HGETALL', key)
local total = 0
for i = 1, #all, 2 do
  if redis.call('EXISTS', 'rk:alive:' .. all[i]) == 1 then total = total + tonumber(all[i + 1])
  else redis.call('HDEL', key, all[i]) end
end
if total > 0 then redis.call('PEXPIRE', key, ARGV[4]) end
return total
)LUA";

// id now tombTtl: an unjoined room past its time
constexpr const char* kExpire = R"LUA(
local key = 'rk:room:' .. ARGV[1]
local r = redis.call('HMGET', key, 'gst', 'exp', 'gone')
if not r[1] or r[3] == '1' then return 'gone' end
if r[1] ~= 'E' or tonumber(ARGV[2]) < tonumber(r[2]) then return 'no' end
tomb(key, tonumber(ARGV[3]))
return 'ok'
)LUA";

using Reply = std::unique_ptr<redisReply, void (*)(void*)>;

// Nil, integer, array and null replies all come out as an empty string, so a caller can compare
// the answer without first testing for failure. The length is taken from the reply, so bytes after
// a zero byte are kept.
std::string str(const redisReply* r) {
    if (!r || (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS)) return {};
    return std::string(r->str, r->len);
}
// An index past the end also gives an empty string, which lets callers read field 2 of a one-field
// {'no'} answer.
std::string item(const redisReply* r, std::size_t i) {
    return r && r->type == REDIS_REPLY_ARRAY && i < r->elements ? str(r->element[i]) : std::string();
}

}  // namespace

// The three connections: one for the scripts (blocking, with a short time-out: rooms are
// made, joined and resumed seldom), one that publishes and counts (never waited for), one
// subscribed to this process's channel.
struct RedisRooms::Redis {
    // The libuv and hiredis callbacks are static and get back here through their data pointer,
    // then reach the room service through this one.
    RedisRooms* owner = nullptr;
    std::string host;
    int port = 0;
    uv_loop_t* loop = nullptr;
    redisContext* cmd = nullptr;
    redisAsyncContext* pub = nullptr;
    redisAsyncContext* sub = nullptr;
    // Far enough in the past that the first asyncUp, which connect() calls with a time of 0,
    // passes the one-second test.
    double lastTryMs = -1e18;
    bool stopped = false;
    // What a turn of the loop published goes out at its end, in one write, rather than when the
    // next turn finds the socket writable; under load, at most one PUBLISH a process every
    // kPaceNs (the rest waits on the timer for the batch), since each write to Redis costs a
    // wake-up of Redis and of the process it goes to, as much as relaying a message does.
    static constexpr std::uint64_t kPaceNs = 1'000'000;
    // libuv keeps pointers to both handles until their close has completed in the loop, so this
    // struct must outlive that.
    uv_check_t flush{};
    uv_timer_t pace{};
    // flushing says the two handles are initialised and need closing; paced says the timer is
    // running and a publish is already on its way.
    bool flushing = false, paced = false;
    std::uint64_t lastPublishNs = 0;

    // The time is noted first so that the next turn's onFlush measures from this publish;
    // flushOutgoing then fills hiredis' output buffer and write() pushes that to the socket.
    void publish() {
        lastPublishNs = uv_hrtime();
        owner->flushOutgoing();
        write();
    }
    // Calls hiredis' write handler directly instead of waiting for libuv to report the socket
    // writable. With an empty buffer there is nothing to gain from the call.
    void write() {
        if (pub && !pub->c.err && sdslen(pub->c.obuf) > 0) redisAsyncHandleWrite(pub);
    }
    // Runs after the loop has polled for I/O, when the messages read in this turn have been
    // handled. With the last publish 3 ms ago, waiting envelopes go out now; with it 0.4 ms ago,
    // they wait for the timer, and what comes in meanwhile joins the same batch.
    static void onFlush(uv_check_t* h) {
        auto* self = static_cast<Redis*>(h->data);
        if (self->owner->outgoingWaiting() && !self->paced) {
            const std::uint64_t since = uv_hrtime() - self->lastPublishNs;
            if (since >= kPaceNs) {
                self->publish();
            } else {
                // A single shot of 1 ms. The paced flag keeps later turns from starting it again,
                // which would push the deadline back under steady traffic.
                uv_timer_start(&self->pace, onPace, 1, 0);
                self->paced = true;
            }
        }
        // Needed even when no envelope went out: heartbeats and rate counts queued through async()
        // sit in the same output buffer.
        self->write();
    }
    // paced is cleared before publishing so that the next turn can arm the timer again.
    static void onPace(uv_timer_t* h) {
        auto* self = static_cast<Redis*>(h->data);
        self->paced = false;
        self->publish();
    }
    // Does nothing a second time, since initialising a handle that is already active would corrupt
    // the loop's lists.
    void startFlush() {
        if (flushing || !loop) return;
        uv_check_init(loop, &flush);
        flush.data = this;
        uv_check_start(&flush, onFlush);
        uv_timer_init(loop, &pace);
        pace.data = this;
        flushing = true;
    }
    static constexpr std::size_t kMaxPending = 8u << 20;  // bytes waiting to go to Redis

    // After stopAsync() the asynchronous two are null and just the blocking connection is left to
    // free.
    ~Redis() {
        if (cmd) redisFree(cmd);
        if (pub) redisAsyncFree(pub);
        if (sub) redisAsyncFree(sub);
    }

    // A hiredis context that has seen an error cannot be used again, so it is replaced. The 250 ms
    // limit holds for connecting and again for waiting on a command, because callers block the
    // loop's thread meanwhile.
    bool syncUp() {
        if (cmd && !cmd->err) return true;
        if (cmd) redisFree(cmd);
        const timeval tv{0, 250'000};
        cmd = redisConnectWithTimeout(host.c_str(), port, tv);
        if (!cmd || cmd->err) return false;
        redisSetTimeout(cmd, tv);
        return true;
    }

    // Sends one command and waits for its reply. A null Reply stands for every kind of failure,
    // whether no connection, a time-out or an error from Redis.
    Reply run(const std::vector<std::string>& args) {
        if (!syncUp()) return Reply(nullptr, freeReplyObject);
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        // Arguments go with their lengths, so spaces, quotes and zero bytes in a build name or
        // token reach Redis as they are.
        for (const std::string& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        // On a time-out or broken connection this returns null and leaves cmd->err set, which
        // makes the next syncUp() connect anew.
        auto* r =
            static_cast<redisReply*>(redisCommandArgv(cmd, static_cast<int>(argv.size()), argv.data(), lens.data()));
        // An error reply, such as a failing script, leaves the connection usable; it is logged,
        // cut to 200 bytes, and turned into null.
        if (r && r->type == REDIS_REPLY_ERROR) {
            std::fprintf(stderr, "rinkora-server: redis: %.*s\n", static_cast<int>(std::min<std::size_t>(r->len, 200)),
                         r->str);
            freeReplyObject(r);
            r = nullptr;
        }
        return Reply(r, freeReplyObject);
    }

    // The "0" declares no keys, so the first element of args is the script's ARGV[1] and the order
    // must match the list above each script. Redis runs a script as one step, so two processes
    // joining the same room at once cannot both get the guest's seat.
    Reply eval(const char* script, std::vector<std::string> args) {
        args.insert(args.begin(), {"EVAL", std::string(kPrelude) + script, "0"});
        return run(args);
    }

    // hiredis frees the context once this returns, so the pointer must go now; a null pointer is
    // also what makes asyncUp() connect again.
    static void onDisconnect(const redisAsyncContext* c, int) {
        auto* self = static_cast<Redis*>(c->data);
        if (!self) return;
        if (self->pub == c) self->pub = nullptr;
        if (self->sub == c) self->sub = nullptr;
    }

    // The reply is null when the connection is torn down. The confirmation of SUBSCRIBE is a
    // three-element array as well, hence the test for "message" before the payload is read.
    static void onMessage(redisAsyncContext* c, void* reply, void*) {
        auto* self = static_cast<Redis*>(c->data);
        const auto* r = static_cast<const redisReply*>(reply);
        if (!self || !r || r->type != REDIS_REPLY_ARRAY || r->elements != 3) return;
        if (item(r, 0) != "message") return;
        const redisReply* payload = r->element[2];
        if (payload->type != REDIS_REPLY_STRING) return;
        self->owner->delivered(std::string_view(payload->str, payload->len));
    }

    // Connecting goes on in the background: a context returned here means that the attempt has
    // begun, and a refusal shows up later.
    redisAsyncContext* asyncConnect() {
        redisAsyncContext* c = redisAsyncConnect(host.c_str(), port);
        if (!c) return nullptr;
        if (c->err || redisLibuvAttach(c, loop) != REDIS_OK) {
            redisAsyncFree(c);
            return nullptr;
        }
        c->data = this;
        redisAsyncSetDisconnectCallback(c, onDisconnect);
        return c;
    }

    // The asynchronous two, again when Redis went away; at most once a second.
    void asyncUp(const std::string& channel, double nowMs) {
        // After stopAsync() the two pointers are null as well, and without the stopped flag a late
        // tick would open them again.
        if ((pub && sub) || stopped) return;
        if (nowMs - lastTryMs < 1000) return;
        // Noted before the attempt, so that a failed one also waits: after a try at 5000, a call
        // at 5400 returns and one at 6000 tries again.
        lastTryMs = nowMs;
        if (!pub) pub = asyncConnect();
        // The subscription has a connection of its own because a subscribed one no longer takes
        // ordinary commands such as PUBLISH. hiredis holds the SUBSCRIBE until the connection
        // stands, and calls onMessage for each message that follows.
        if (!sub && (sub = asyncConnect())) {
            const char* argv[] = {"SUBSCRIBE", channel.c_str()};
            const std::size_t lens[] = {9, channel.size()};
            redisAsyncCommandArgv(sub, onMessage, nullptr, 2, argv, lens);
        }
    }

    // Fire and forget (a reply callback when given); dropped while Redis is away or behind.
    bool async(const std::vector<std::string_view>& args, redisCallbackFn* fn = nullptr, void* data = nullptr) {
        // The limit on the buffer keeps a slow Redis from growing this process's memory without
        // bound. On false, fn will not be called, so the caller still owns data.
        if (!pub || pub->c.err || sdslen(pub->c.obuf) > kMaxPending) return false;
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        for (std::string_view a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        // hiredis copies the arguments into its output buffer before it returns, so the views may
        // point at temporaries.
        return redisAsyncCommandArgv(pub, fn, data, static_cast<int>(argv.size()), argv.data(), lens.data()) ==
               REDIS_OK;
    }
};

RedisRooms::RedisRooms(const Limits& limits, json ice, Outbox& out, std::string redis, uv_loop_s* loop,
                       RandomFill random)
    : Intake(limits, std::move(ice), out, std::move(random)), redis_(std::make_unique<Redis>()) {
    // The text is host:port, split at the last colon: "localhost:6379" gives the host "localhost"
    // and the port 6379.
    const auto colon = redis.rfind(':');
    redis_->owner = this;
    redis_->host = redis.substr(0, colon);
    redis_->port = std::atoi(redis.c_str() + colon + 1);
    redis_->loop = loop;
    // Drawn afresh at each start, so seats held by an earlier run belong to a name whose heartbeat
    // lapses, and count as lost.
    proc_ = randomHex(random_, 8);
}

// Defined here because unique_ptr needs the complete Redis struct to delete it.
RedisRooms::~RedisRooms() = default;

bool RedisRooms::connect(std::string& error) {
    if (!redis_->loop) {
        error = "--redis needs libuv's loop (libwebsockets-evlib-uv)";
        return false;
    }
    // Written with a wait, before any seat is taken: it proves that Redis answers, and the
    // scripts' check() would report a seat held by a process without this key as lost.
    Reply r = redis_->run({"SET", "rk:alive:" + proc_, "1", "PX", "3000"});
    if (!r) {
        error =
            "the room directory's Redis at " + redis_->host + ":" + std::to_string(redis_->port) + " does not answer";
        return false;
    }
    redis_->asyncUp("rk:p:" + proc_, 0);
    redis_->startFlush();
    // Tells whether both attempts could be started, as the connections themselves complete in the
    // loop.
    if (!redis_->pub || !redis_->sub) {
        error = "cannot subscribe at the Redis " + redis_->host + ":" + std::to_string(redis_->port);
        return false;
    }
    return true;
}

// Takes this object off the loop. uv_close finishes in a later turn, so the loop has to run once
// more before the object is destroyed.
void RedisRooms::stopAsync() {
    redis_->stopped = true;
    if (redis_->flushing) {
        uv_check_stop(&redis_->flush);
        uv_close(reinterpret_cast<uv_handle_t*>(&redis_->flush), nullptr);
        uv_timer_stop(&redis_->pace);
        uv_close(reinterpret_cast<uv_handle_t*>(&redis_->pace), nullptr);
        redis_->flushing = false;
    }
    // Freeing a context calls its waiting callbacks with a null reply, which is how outstanding
    // RateAsk and ConnectionsAsk objects get deleted.
    if (redis_->pub) redisAsyncFree(redis_->pub);
    if (redis_->sub) redisAsyncFree(redis_->sub);
    // Without this the destructor would free both contexts a second time.
    redis_->pub = redis_->sub = nullptr;
}

// roomsHere_ maps a room to the number of its seats on this process, so host and guest both here
// make one room with a count of 2. Resuming the room already held returns early and is not counted
// twice.
void RedisRooms::seat(Conn& conn, const std::string& room) {
    if (conn.room == room) return;
    unseat(conn);
    conn.room = room;
    ++roomsHere_[room];
}

// Local bookkeeping alone: Redis is told by the callers that need it. An empty room is the mark of
// an unseated connection, which handle() and act() both test.
void RedisRooms::unseat(Conn& conn) {
    if (conn.room.empty()) return;
    if (auto it = roomsHere_.find(conn.room); it != roomsHere_.end() && --it->second == 0) roomsHere_.erase(it);
    conn.room.clear();
}

// Connection 7 of process ab12 is "ab12/7". send() uses this as an address, and the scripts use it
// as proof that the caller still holds the seat.
std::string RedisRooms::loc(ConnId c) const { return proc_ + "/" + std::to_string(c); }

// The address's count over every process, from Redis: over the rate, it waits out the second.
bool RedisRooms::admitMore(Conn& conn, double nowMs) {
    Address& a = *conn.addr;
    // window counts since the last addRates() and secondCount over the whole wall-clock second;
    // messages that are then refused count in both.
    ++a.window;
    // The wall-clock second is part of the Redis key, so processes adding to one address must
    // agree on it.
    const auto second = static_cast<long long>(unixMs() / 1000);
    if (second != a.second) a.second = second, a.secondCount = 0;
    ++a.secondCount;
    return nowMs >= a.throttledUntilMs;
}

void RedisRooms::relay(ConnId c, Conn& conn, std::span<const std::uint8_t> message) {
    // Nothing is kept for a player who is away: the message is counted and gone. For one who is
    // there, act() checks size and form where the message is delivered.
    if (conn.peer.state != 'H') {
        ++counters_.dropped;
        return;
    }
    toPeer(c, conn, 'b', std::string_view(reinterpret_cast<const char*>(message.data()), message.size()));
}

void RedisRooms::closed(ConnId c, double /*nowMs*/) {
    auto it = conns_.find(c);
    if (it == conns_.end()) return;
    Conn& conn = it->second;
    if (!conn.room.empty()) {
        const double now = unixMs();
        // The script changes the seat if it is still held at this loc. When the player has already
        // resumed on another connection it answers 'no', and the late close of the old one does no
        // harm.
        Reply r = redis_->eval(kLost, {conn.room, std::to_string(conn.seat), loc(c), num(now)});
        if (!r) ++counters_.redisErrors;
        // The peer hears of it if connected, in the form "L||1700000000000": no place, and the
        // time from which the grace counts.
        if (item(r.get(), 0) == "ok" && item(r.get(), 1) == "H")
            send(item(r.get(), 2), conn.room, 1 - conn.seat, 'p', "L||" + num(now));
    }
    unseat(conn);
    forget(it);
}

void RedisRooms::handle(ConnId c, Conn& conn, const Request& r, double /*nowMs*/) {
    using T = Request::Type;
    // Signal, event and leave need both a room and the seat's own token; create, join and resume
    // do their own checks.
    const bool seated = !conn.room.empty() && sameSecret(conn.token, r.token);
    switch (r.type) {
        case T::Create:
            return create(c, conn, r);
        case T::Join:
            return join(c, conn, r);
        case T::Resume:
            return resume(c, conn, r);
        case T::Signal:
        case T::Event: {
            const char* t = r.type == T::Signal ? "signal" : "event";
            if (!seated) return refuse(c, Reason::NotFound, t);
            // With the other player away the message is discarded, and the sender gets no error.
            if (conn.peer.state == 'H') toPeer(c, conn, 't', write(json{{"t", t}, {"data", r.data}}));
            return;
        }
        case T::Leave:
            if (!seated) return refuse(c, Reason::NotFound, "leave");
            return leaveRoom(c, conn);
        case T::Ping:
            out_.sendText(c, write(json{{"t", "pong"}, {"n", r.n}}));
            return;
    }
}

void RedisRooms::create(ConnId c, Conn& conn, const Request& r) {
    const double now = unixMs();
    // Rates are per millisecond: 6 a minute is 0.0001, one every 10 seconds. The bucket is asked
    // first, so a create refused because the process is full has still been charged to it.
    if (!conn.creates.take(now, limits_.createsPerMinute / 60000, limits_.createBurst) || rooms() >= limits_.maxRooms) {
        ++counters_.rateLimited;
        return refuse(c, Reason::Rate, "create");
    }
    // The token goes to the player and to the script, which stores its SHA-1 alone; Redis cannot
    // give it back.
    const std::string id = randomHex(random_, 16), token = randomHex(random_, 16);
    std::string code, answer;
    // A code may collide with one in use. The script looks for that before it touches the
    // address's bucket, so a retry costs the address nothing.
    for (int attempt = 0; attempt < 4; ++attempt) {
        code = newCode();
        // The keys live two hours beyond the time to join: with 600 seconds that is 7,800,000 ms.
        // A late guest therefore finds the room and is told that it expired, not that it never
        // existed.
        Reply reply = redis_->eval(
            kCreate,
            {id, code, std::to_string(r.v), r.build, num(now), num(now + limits_.roomExpirySeconds * 1000), token,
             loc(c), num((limits_.roomExpirySeconds + 7200) * 1000), conn.address,
             std::to_string(limits_.addressCreatesPerMinute / 60000), std::to_string(limits_.addressCreateBurst)});
        answer = str(reply.get());
        if (answer != "taken") break;
    }
    // The player gets the same answer for a full bucket, a silent Redis and four taken codes; the
    // counters keep the first two apart.
    if (answer != "ok") {
        if (answer == "rate") ++counters_.rateLimited;
        if (answer.empty()) ++counters_.redisErrors;
        return refuse(c, Reason::Rate, "create");
    }
    // The old room is left once the new one exists, so a refused create leaves the player seated.
    // It has to come before seat(), because leaveRoom() reads the old room and seat from conn.
    if (!conn.room.empty()) leaveRoom(c, conn);
    seat(conn, id);
    conn.code = code;
    conn.token = token;
    conn.seat = 0;
    conn.peer = Peer{};
    // A local copy of the room's 'exp' field, so that tick() can tell when to ask without reading
    // Redis.
    conn.expiresAtMs = now + limits_.roomExpirySeconds * 1000;
    ++counters_.roomsMade;
    out_.sendText(c, write(seated(conn, "created")));
}

void RedisRooms::join(ConnId c, Conn& conn, const Request& r) {
    const double now = unixMs();
    // A guest here holds one more room on this process (or the same one, with its host here).
    if (rooms() >= limits_.maxRooms) {
        ++counters_.rateLimited;
        return refuse(c, Reason::Rate, "join");
    }
    const std::string token = randomHex(random_, 16);
    const bool byCode = !r.code.empty();
    // The script decides and takes the seat in one step, testing in this order: not found,
    // expired, full, version. A host who tries to join the room he holds on this connection gets
    // "full".
    Reply reply = redis_->eval(
        kJoin, {byCode ? "1" : "0", byCode ? r.code : r.id, std::to_string(r.v), r.build, token, loc(c), num(now),
                num((limits_.roomExpirySeconds + 7200) * 1000), num(limits_.tombstoneSeconds * 1000)});
    if (!reply) {
        ++counters_.redisErrors;
        return refuse(c, Reason::Rate, "join");
    }
    const std::string answer = item(reply.get(), 0);
    if (answer != "ok") {
        const Reason why = answer == "expired"   ? Reason::Expired
                           : answer == "full"    ? Reason::Full
                           : answer == "version" ? Reason::Version
                                                 : Reason::NotFound;
        return refuse(c, why, "join");
    }
    // This is another room than the one just joined, since the script turns away a connection
    // already seated there.
    if (!conn.room.empty()) leaveRoom(c, conn);
    seat(conn, item(reply.get(), 1));
    conn.code = item(reply.get(), 2);
    conn.token = token;
    conn.seat = 1;
    const std::string hostState = item(reply.get(), 3);
    // The script checks the host's process as it answers, so 'L' can come back here for a host
    // whose process has died.
    conn.peer.state = hostState.empty() ? 'X' : hostState[0];
    conn.peer.loc = item(reply.get(), 4);
    conn.peer.lostAtMs = std::atof(item(reply.get(), 5).c_str());
    out_.sendText(c, write(seated(conn, "joined")));
    // Gives the host this connection's address, as in "J|ab12/7|0"; from then on the host's
    // messages come here without asking Redis.
    if (conn.peer.state == 'H') toPeer(c, conn, 'p', "J|" + loc(c) + "|0");
    if (conn.peer.state == 'L') out_.sendText(c, peerMessage("lost"));
}

void RedisRooms::resume(ConnId c, Conn& conn, const Request& r) {
    const double now = unixMs();
    // The token decides which seat is meant: the script compares its SHA-1 with the host's and
    // then the guest's.
    Reply reply =
        redis_->eval(kResume, {r.id, r.token, loc(c), num(now), num((limits_.roomExpirySeconds + 7200) * 1000)});
    if (!reply) {
        ++counters_.redisErrors;
        return refuse(c, Reason::Rate, "resume");
    }
    const std::string answer = item(reply.get(), 0);
    if (answer != "ok") return refuse(c, answer == "expired" ? Reason::Expired : Reason::NotFound, "resume");
    const int s = item(reply.get(), 1) == "1" ? 1 : 0;
    // Resuming the very seat already held must not leave it first, since leaving marks the seat as
    // given up and may end the room.
    if (!conn.room.empty() && (conn.room != r.id || conn.seat != s)) leaveRoom(c, conn);
    const std::string was = item(reply.get(), 3), old = item(reply.get(), 4), other = item(reply.get(), 5);
    // The same player on a new connection, before the old one was seen to drop.
    if (!old.empty() && old != loc(c)) send(old, r.id, s, 'c', "");
    seat(conn, r.id);
    conn.code = item(reply.get(), 2);
    conn.token = r.token;
    conn.seat = s;
    conn.peer.state = other.empty() ? 'E' : other[0];
    conn.peer.loc = item(reply.get(), 6);
    conn.peer.lostAtMs = std::atof(item(reply.get(), 7).c_str());
    json answerJson = seated(conn, "resumed");
    answerJson.erase("token");
    out_.sendText(c, write(answerJson));
    // 'B' when the seat had been lost, so that the other player is told; 'M' when it just moved,
    // which updates the address over there in silence.
    if (conn.peer.state == 'H') toPeer(c, conn, 'p', std::string(was == "L" ? "B" : "M") + "|" + loc(c) + "|0");
    // The resumed player may have missed changes while away, so the other seat's present state is
    // repeated; an empty seat needs no word.
    switch (conn.peer.state) {
        case 'H':
            out_.sendText(c, peerMessage("joined"));
            break;
        case 'L':
            out_.sendText(c, peerMessage("lost"));
            break;
        case 'X':
            out_.sendText(c, peerMessage("left"));
            break;
        default:
            break;
    }
}

void RedisRooms::leaveRoom(ConnId c, Conn& conn) {
    // The script ends the room when the other seat is empty or has left too, and reports that in
    // its fourth field. Otherwise the room stays for the other player.
    Reply r =
        redis_->eval(kLeave, {conn.room, std::to_string(conn.seat), loc(c), num(limits_.tombstoneSeconds * 1000)});
    if (!r) ++counters_.redisErrors;
    if (item(r.get(), 0) == "ok") {
        if (item(r.get(), 1) == "H") send(item(r.get(), 2), conn.room, 1 - conn.seat, 'p', "X||0");
        if (item(r.get(), 3) == "1") ++counters_.roomsFinished;
    }
    // Done even if Redis did not answer; envelopes still arriving for the seat are then turned
    // away by act().
    unseat(conn);
    conn.peer = Peer{};
}

void RedisRooms::toPeer(ConnId /*c*/, const Conn& conn, char kind, std::string_view payload) {
    // The peer has no place while its seat is empty, lost or left. Binary messages are counted as
    // dropped, the other kinds just end here.
    if (conn.peer.loc.empty()) {
        if (kind == 'b') ++counters_.dropped;
        return;
    }
    send(conn.peer.loc, conn.room, 1 - conn.seat, kind, payload);
}

// An envelope: kind, the seat it is for, '|', the connection, '|', the room, '|', the payload.
void RedisRooms::send(const std::string& to, const std::string& room, int seat, char kind, std::string_view payload) {
    // An empty place has no slash, so a message to nobody ends here.
    const auto slash = to.find('/');
    if (slash == std::string::npos) return;
    const std::string proc = to.substr(0, slash);
    const ConnId target = std::strtoull(to.c_str() + slash + 1, nullptr, 10);
    // Both players on one process need no Redis: the message is handled before this call returns,
    // so a connection's state can change under the caller.
    if (proc == proc_) return act(target, room, seat, kind, payload);
    std::string envelope;
    // 32 covers the rest: kind, seat and three bars make 5 bytes, and a 64-bit number has at most
    // 20 digits.
    envelope.reserve(payload.size() + room.size() + 32);
    envelope += kind;
    envelope += static_cast<char>('0' + seat);
    envelope += '|';
    envelope += std::to_string(target);
    envelope += '|';
    envelope += room;
    envelope += '|';
    envelope.append(payload);
    // Batched per process for this turn of the loop: one PUBLISH carries them all.
    std::string& out = outgoing_[proc];
    const auto n = static_cast<std::uint32_t>(envelope.size());
    // Payloads may hold any byte, so envelopes are separated by a length of four bytes, lowest
    // first: 300 becomes 2c 01 00 00. delivered() reads it the same way.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
    out += envelope;
    waiting_ += envelope.size() + 4;
    if (kind == 'b') ++counters_.relayed;
    // A batch of 64 KiB is handed to hiredis now instead of growing until the end of the turn.
    // This empties out, so nothing may use it afterwards.
    if (out.size() >= 64 * 1024) flushOutgoing();
}

void RedisRooms::flushOutgoing() {
    for (auto& [proc, batch] : outgoing_) {
        if (batch.empty()) continue;
        // A batch that cannot be queued is lost and counts as one error, however many envelopes it
        // held.
        if (!redis_->async({"PUBLISH", "rk:p:" + proc, batch})) ++counters_.redisErrors;
        batch.clear();
    }
    waiting_ = 0;
    // Processes no longer written to are forgotten.
    if (outgoing_.size() > 64) outgoing_.clear();
}

// Takes a batch apart into envelopes. The views point into hiredis' reply and hold for the length
// of this call.
void RedisRooms::delivered(std::string_view batch) {
    while (batch.size() >= 4) {
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= std::uint32_t{static_cast<std::uint8_t>(batch[static_cast<std::size_t>(i)])} << (8 * i);
        batch.remove_prefix(4);
        // A length beyond the end, say 300 with 120 bytes left, means the rest cannot be split any
        // more, and it is given up.
        if (n > batch.size()) return;
        deliverOne(batch.substr(0, n));
        batch.remove_prefix(n);
    }
}

// Only the first three bars separate fields, so a payload may contain bars itself, as those of
// kind 'p' do.
void RedisRooms::deliverOne(std::string_view e) {
    if (e.size() < 3 || e[2] != '|' || (e[1] != '0' && e[1] != '1')) return;
    const auto bar1 = e.find('|', 3);
    if (bar1 == std::string_view::npos) return;
    const auto bar2 = e.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) return;
    const std::string connText(e.substr(3, bar1 - 3));
    if (connText.empty() || connText.size() > 20 || connText.find_first_not_of("0123456789") != std::string::npos)
        return;
    // For "t0|7|ab|{}" the bars after the first are at 4 and 7: connection 7, room "ab", seat 0,
    // and the payload from position 8.
    act(std::strtoull(connText.c_str(), nullptr, 10), std::string(e.substr(bar1 + 1, bar2 - bar1 - 1)), e[1] - '0',
        e[0], e.substr(bar2 + 1));
}

// An envelope can arrive after its player has moved on, so the connection must still match in room
// and seat. Otherwise a binary message counts as dropped and the rest vanish quietly.
void RedisRooms::act(ConnId target, const std::string& room, int seat, char kind, std::string_view payload) {
    auto it = conns_.find(target);
    // Only for the player still in that seat of that room.
    if (it == conns_.end() || it->second.room != room || it->second.seat != seat || room.empty()) {
        if (kind == 'b') ++counters_.dropped;
        return;
    }
    Conn& conn = it->second;
    switch (kind) {
        case 'b':
            if (kind == 'b' && payload.size() <= limits_.maxMessageBytes &&
                relayable(std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size())))
                out_.sendBinary(target,
                                std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
            else
                ++counters_.dropped;
            return;
        case 't':
            if (payload.size() <= limits_.maxMessageBytes) out_.sendText(target, std::string(payload));
            return;
        case 'c':
            // Unseated first, so that closed() finds no room for this connection and leaves the
            // seat's new holder alone.
            unseat(conn);
            conn.peer = Peer{};
            out_.close(target);
            return;
        case 'p': {
            // "S|loc|lostAt": J joined, B back, M moved (no word to the player), L lost, X left
            if (payload.size() < 2 || payload[1] != '|') return;
            // "J|ab12/7|0" has its second bar at 8, which makes the place "ab12/7" and the time 0.
            const auto bar = payload.find('|', 2);
            if (bar == std::string_view::npos) return;
            const char s = payload[0];
            const std::string where(payload.substr(2, bar - 2));
            const double lostAt = std::atof(std::string(payload.substr(bar + 1)).c_str());
            const char* word = s == 'J'   ? "joined"
                               : s == 'B' ? "back"
                               : s == 'L' ? "lost"
                               : s == 'X' ? "left"
                                          : nullptr;
            // All three mean that the peer is present at a known place; later messages are sent
            // there. The lost time is reset so that an old one cannot run out.
            if (s == 'J' || s == 'B' || s == 'M') {
                conn.peer = Peer{'H', where, 0};
            } else if (s == 'L') {
                conn.peer = Peer{'L', "", lostAt};
            } else if (s == 'X') {
                conn.peer = Peer{'X', "", 0};
            } else {
                // An unknown letter leaves the peer as it was.
                return;
            }
            if (word) out_.sendText(target, peerMessage(word));
            return;
        }
        default:
            return;
    }
}

// The other seats held by processes whose heartbeat lapsed: lost from now. Lost ones past
// their grace: gone.
void RedisRooms::checkPeers(double now) {
    // A set, so that many peers on one process cost a single key in the MGET below.
    std::set<std::string> procs;
    // Peers on this process are left out: their closing is reported through closed(), not by a
    // heartbeat.
    for (const auto& [c, conn] : conns_)
        if (!conn.room.empty() && conn.peer.state == 'H' && conn.peer.loc.rfind(proc_ + "/", 0) != 0)
            procs.insert(conn.peer.loc.substr(0, conn.peer.loc.find('/')));
    std::set<std::string> dead;
    if (!procs.empty()) {
        std::vector<std::string> args = {"MGET"};
        for (const std::string& p : procs) args.push_back("rk:alive:" + p);
        Reply r = redis_->run(args);
        if (!r || r->type != REDIS_REPLY_ARRAY) {
            // Without an answer nobody is judged dead, and the grace periods below wait for the
            // next round too.
            ++counters_.redisErrors;
            return;
        }
        // MGET answers in the order of its keys, and the set is walked in the same order both
        // times, so element i belongs to the i-th process. Nil means that its heartbeat key has
        // lapsed.
        std::size_t i = 0;
        for (const std::string& p : procs) {
            if (i < r->elements && r->element[i]->type == REDIS_REPLY_NIL) dead.insert(p);
            ++i;
        }
    }
    // The ids are copied and looked up again one by one, so the loop holds even if connections
    // come or go while it runs.
    std::vector<ConnId> ids;
    for (const auto& [c, conn] : conns_) ids.push_back(c);
    for (ConnId c : ids) {
        auto it = conns_.find(c);
        if (it == conns_.end()) continue;
        Conn& conn = it->second;
        if (conn.room.empty()) continue;
        const std::string other = std::to_string(1 - conn.seat);
        if (conn.peer.state == 'H' && dead.count(conn.peer.loc.substr(0, conn.peer.loc.find('/')))) {
            // The peer's last known place goes along: if that player has resumed elsewhere
            // meanwhile, the script answers 'no' and the seat is not marked lost.
            Reply r = redis_->eval(kLost, {conn.room, other, conn.peer.loc, num(now)});
            if (item(r.get(), 0) == "ok") {
                conn.peer = Peer{'L', "", now};
                out_.sendText(c, peerMessage("lost"));
            }
        } else if (conn.peer.state == 'L' && now - conn.peer.lostAtMs >= limits_.graceSeconds * 1000) {
            // The local time decides when to ask, and the script checks the stored one again. With
            // a grace of 60 seconds and a loss at 1,000,000 it is first asked at 1,060,000 or
            // later.
            Reply r = redis_->eval(kGrace, {conn.room, other, num(limits_.graceSeconds * 1000), num(now),
                                            num(limits_.tombstoneSeconds * 1000)});
            if (!r) {
                ++counters_.redisErrors;
                continue;
            }
            if (item(r.get(), 0) == "ok") {
                conn.peer = Peer{'X', "", 0};
                out_.sendText(c, peerMessage("left"));
            } else {
                // The local copy was out of date, for instance because a PUBLISH got lost, so the
                // state Redis holds is taken over: back at a new place, lost at a later time, or
                // left.
                const std::string st = item(r.get(), 1);
                if (st == "H") conn.peer = Peer{'H', item(r.get(), 2), 0};
                if (st == "L") conn.peer.lostAtMs = std::atof(item(r.get(), 3).c_str());
                if (st == "X") {
                    conn.peer = Peer{'X', "", 0};
                    out_.sendText(c, peerMessage("left"));
                }
            }
        }
    }
}

namespace {
// Travels with the INCRBY and is deleted by its callback. The address is a copy because its entry
// may be erased before the answer comes.
struct RateAsk {
    RedisRooms* owner;
    std::string address;
    double untilMs;
};
}  // namespace

// Each address's messages of the last moments into its count for this second in Redis; an
// address over the rate over all processes together waits until the second is out.
void RedisRooms::addRates(double nowMs) {
    const auto second = static_cast<long long>(unixMs() / 1000);
    // What is left of the wall-clock second, moved onto the nowMs clock: 250 ms into the second at
    // nowMs 50,000 gives 50,750.
    const double untilMs = nowMs + (1000 - std::fmod(unixMs(), 1000.0));
    // An honest player's few messages never wait on Redis: an address is counted there once
    // it passes a tenth of its rate on this process in this second (so ten processes or fewer
    // never let it past the rate together), and then asked each time until the second is out.
    for (auto& [address, a] : addresses_) {
        // With a limit of 100 a second, 10 messages stay local and the 11th makes this process ask
        // Redis. A count from an earlier second is stale and is skipped as well.
        if (a.second != second || static_cast<double>(a.secondCount) * 10 <= limits_.addressMessagesPerSecond) {
            a.window = 0;
            continue;
        }
        const std::string key = "rk:rate:m:" + address + ":" + std::to_string(second);
        // The whole second's count the first time, what came since afterwards.
        const std::string by = std::to_string(a.syncedSecond == second ? a.window : a.secondCount);
        // After 12 messages the first INCRBY adds 12; five more by the next round add 5, so the
        // key holds 17 and nothing is counted twice.
        a.syncedSecond = second;
        a.window = 0;
        auto* ask = new RateAsk{this, address, untilMs};
        const bool sent = redis_->async(
            {"INCRBY", key, by},
            [](redisAsyncContext*, void* reply, void* data) {
                // Takes ownership back, so the object is freed on each path, including the null
                // reply of a closing connection.
                std::unique_ptr<RateAsk> ask(static_cast<RateAsk*>(data));
                const auto* r = static_cast<const redisReply*>(reply);
                if (!r || r->type != REDIS_REPLY_INTEGER) return;
                ask->owner->rateCount(ask->address, static_cast<double>(r->integer), ask->untilMs);
            },
            ask);
        if (!sent) {
            // The command was not queued, so the callback will not run and the object has to be
            // freed here.
            delete ask;
            continue;
        }
        // The key is of no use once its second is over; two seconds let it outlast that.
        redis_->async({"PEXPIRE", key, "2000"});
    }
}

namespace {
struct ConnectionsAsk {
    RedisRooms* owner;
    std::string address;
    // The count sent with the question. It is taken off the total in the answer, since the number
    // of connections here may have changed by then.
    std::size_t told;
    double atMs;
};
}  // namespace

// Each address's connections here into its count over all processes in Redis, once they pass a
// tenth of connectionsPerAddress on this process (as the message rates: ten processes or fewer
// never let it past the cap together), renewed every half second; the answer says how many it
// has elsewhere.
void RedisRooms::addConnections(double nowMs) {
    const double cap = static_cast<double>(limits_.connectionsPerAddress);
    for (auto& [address, a] : addresses_) {
        // With a cap of 20, two connections are told as 0 and three as 3.
        const std::size_t count = static_cast<double>(a.connections) * 10 > cap ? a.connections : 0;
        // An unchanged count is renewed every 500 ms, and an unchanged 0 not at all. Going back to
        // 0 is sent once, which makes the script delete this process's field.
        if (count == a.toldConnections && (count == 0 || nowMs - a.toldMs < 500)) continue;
        auto* ask = new ConnectionsAsk{this, address, count, nowMs};
        const std::string n = std::to_string(count);
        // Sent without the shared prelude, as this script uses none of its functions, and not
        // waited for.
        const bool sent = redis_->async(
            {"EVAL", kConnections, "0", address, proc_, n, "3000"},
            [](redisAsyncContext*, void* reply, void* data) {
                std::unique_ptr<ConnectionsAsk> ask(static_cast<ConnectionsAsk*>(data));
                const auto* r = static_cast<const redisReply*>(reply);
                if (!r || r->type != REDIS_REPLY_INTEGER || r->integer < 0) return;
                ask->owner->connectionCount(ask->address, static_cast<std::size_t>(r->integer), ask->told, ask->atMs);
            },
            ask);
        if (!sent) {
            delete ask;
            continue;
        }
        // Noted after the question was queued; had that failed, the next round would ask again.
        a.toldConnections = count;
        a.toldMs = nowMs;
    }
}

void RedisRooms::connectionCount(const std::string& address, std::size_t total, std::size_t told, double atMs) {
    auto it = addresses_.find(address);
    if (it == addresses_.end()) return;
    // A total of 12 with 4 told leaves 8 elsewhere. The comparison keeps the unsigned difference
    // from wrapping when the total is smaller.
    it->second.others = total > told ? total - told : 0;
    it->second.othersUntilMs = atMs + 1500;
}

// An answer counts for 1.5 seconds, three renewals. When Redis falls silent, the address is held
// to its connections on this process alone.
std::size_t RedisRooms::elsewhere(const Address& a, double nowMs) const {
    return nowMs < a.othersUntilMs ? a.others : 0;
}

void RedisRooms::rateCount(const std::string& address, double count, double untilMs) {
    auto it = addresses_.find(address);
    if (it == addresses_.end()) return;
    // The floor of 1 lets a single message in a second pass even when the limit is set below one.
    if (count > std::max(limits_.addressMessagesPerSecond, 1.0)) it->second.throttledUntilMs = untilMs;
}

void RedisRooms::tick(double nowMs) {
    // now is compared with times kept in Redis, nowMs with the last runs of the jobs below; the
    // two must not be mixed.
    const double now = unixMs();
    redis_->asyncUp("rk:p:" + proc_, nowMs);
    // The key lives 3 seconds and is renewed every half second, so a few lost beats do no harm.
    // Once it lapses, other processes mark the players here as lost.
    if (nowMs - lastBeatMs_ >= 500) {
        lastBeatMs_ = nowMs;
        if (!redis_->async({"SET", "rk:alive:" + proc_, "1", "PX", "3000"})) ++counters_.redisErrors;
    }
    if (nowMs - lastRatesMs_ >= 100) {
        lastRatesMs_ = nowMs;
        addRates(nowMs);
        addConnections(nowMs);
    }
    if (nowMs - lastCheckMs_ >= 1000) {
        lastCheckMs_ = nowMs;
        checkPeers(now);
        // Unjoined rooms past their time: the host is told.
        for (auto& [c, conn] : conns_) {
            // The host's connection alone looks after this, so one process asks for each room.
            if (conn.room.empty() || conn.seat != 0 || conn.peer.state != 'E' || now < conn.expiresAtMs) continue;
            // The script checks the guest's seat again: if a guest has just joined and word of it
            // is still on its way, it answers 'no' and the room goes on.
            Reply r = redis_->eval(kExpire, {conn.room, num(now), num(limits_.tombstoneSeconds * 1000)});
            const std::string answer = str(r.get());
            // On "gone" the room had already ended, so the host is told but it is not counted
            // again. An empty answer means that Redis failed, and the next check asks once more.
            if (answer == "ok" || answer == "gone") {
                if (answer == "ok") ++counters_.roomsExpired;
                out_.sendText(c, errorMessage(Reason::Expired, "create"));
                unseat(conn);
            }
        }
    }
    // Rooms in play are kept (their keys lapse two hours after the last word of them).
    if (nowMs - lastTouchMs_ >= 600'000) {
        // Every ten minutes, against a lifetime of at least two hours, so several renewals can
        // fail before a room in play is lost.
        lastTouchMs_ = nowMs;
        const std::string ttl = num((limits_.roomExpirySeconds + 7200) * 1000);
        for (const auto& [c, conn] : conns_)
            if (!conn.room.empty()) {
                redis_->async({"PEXPIRE", "rk:room:" + conn.room, ttl});
                redis_->async({"PEXPIRE", "rk:code:" + conn.code, ttl});
            }
    }
    closeIdle(nowMs);
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        const Address& a = it->second;
        // Forgetting an address early would give it a full allowance again or lift its throttle. A
        // toldConnections of 0 means no count above zero is left standing in Redis for it.
        const bool rested =
            a.connections == 0 && a.toldConnections == 0 && a.window == 0 && nowMs >= a.throttledUntilMs &&
            a.messages.full(nowMs, limits_.addressMessagesPerSecond / 1000, limits_.addressMessageBurst);
        it = rested ? addresses_.erase(it) : std::next(it);
    }
}

std::string RedisRooms::newCode() {
    for (;;) {
        // A draw can come out with another length than six, and is then repeated.
        std::string code = drawCode(random_);
        if (code.size() == 6) return code;
    }
}

// Reads everything from conn, so seat(), code, token and seat number must be set before the call.
json RedisRooms::seated(const Conn& conn, std::string_view t) {
    return json{{"t", t},
                {"code", conn.code},
                {"id", conn.room},
                {"token", conn.token},
                {"role", conn.seat == 0 ? "host" : "guest"},
                {"ice", iceNow()}};
}

}  // namespace rk::server
