// rinkora-server-load: how many rooms one server core holds while every room relays 120
// per-frame messages a second (each player's 60), with the relay's p99 within 10 ms. Not a
// test: run it by hand on a quiet machine (README, "Online play: the server").
//
//   rinkora-server-load --server build/rinkora-server [--rooms N | --sweep] [--seconds S]
//   (make bench-server)
//
// It starts the server on 127.0.0.1 (a free port, pinned to one core), makes the rooms over
// real WebSockets, and has both players of each room send stamped messages at 60 Hz; each
// message's time from send to arrival at the other player is the relay's latency.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "free_port.hpp"
#include "net/wire.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, and each stamp is written and read inside this one process,
// so the difference of two readings is a true latency.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Latency in 10 us steps up to 1 s.
struct Histogram {
    // The last bin, index 100000, takes everything from 1 s up.
    std::vector<std::uint64_t> bins = std::vector<std::uint64_t>(100001, 0);
    std::uint64_t count = 0;
    std::int64_t maxNs = 0;
    void add(std::int64_t ns) {
        // A latency of 1,234,567 ns gives 123, the bin for 1.23 to 1.24 ms; the clamp keeps the
        // index inside bins whatever comes in.
        bins[static_cast<std::size_t>(std::clamp<std::int64_t>(ns / 10000, 0, 100000))]++;
        ++count;
        maxNs = std::max(maxNs, ns);
    }
    void merge(const Histogram& o) {
        for (std::size_t i = 0; i < bins.size(); ++i) bins[i] += o.bins[i];
        count += o.count;
        maxNs = std::max(maxNs, o.maxNs);
    }
    // Walks the bins until more than q of the samples are behind it and answers that bin's upper
    // edge, so bin 123 reads as 1.24 ms. With 200 samples and q = 0.5 it stops at the bin of the
    // 101st. With no samples no bin ever passes, and the 1000 ms returned fails the 10 ms limit in
    // main.
    double quantileMs(double q) const {
        const auto want = static_cast<std::uint64_t>(q * static_cast<double>(count));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < bins.size(); ++i)
            if ((seen += bins[i]) > want) return static_cast<double>(i + 1) * 0.01;
        return 1000;
    }
};

// One player's connection. `in` keeps received bytes until they make a whole frame, from the
// handshake through to the measured run; `nextNs` is when its next message is due. Nothing closes
// `fd` by itself: runRooms does that at its end.
struct Client {
    int fd = -1;
    bool across = false;  // the other player on another process
    std::string in;
    std::int64_t nextNs = 0;
};

// Gives a connected, blocking socket that the caller must close, or -1 with nothing left open.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Without this the kernel may hold a small message back until earlier ones are acknowledged,
    // and that wait would be counted as relay latency.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// For the blocking set-up phase: a partial send goes on from where it stopped. MSG_NOSIGNAL turns
// a connection closed by the other end into a false here, instead of a signal that ends the whole
// load.
bool sendAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A masked client frame; the mask is zero, so the payload goes as it is.
std::string frame(int opcode, const std::string& payload) {
    std::string f;
    // 0x80 marks the final frame, so each message is exactly one frame.
    f += static_cast<char>(0x80 | opcode);
    // Lengths below 126 fit in the second byte beside the mask bit; longer ones put 126 there and
    // the length in two bytes, high byte first. There is no eight-byte form, so a payload must
    // stay below 65536 bytes. The 40-byte match message becomes 2 + 4 + 40 = 46 bytes.
    if (payload.size() < 126) {
        f += static_cast<char>(0x80 | payload.size());
    } else {
        f += static_cast<char>(0x80 | 126);
        f += static_cast<char>(payload.size() >> 8);
        f += static_cast<char>(payload.size() & 0xff);
    }
    f.append(4, '\0');
    return f + payload;
}

// One whole server frame off the front of buf, if there is one.
bool takeFrame(std::string& buf, int& opcode, std::string& payload) {
    // False leaves buf as it was, so a caller appends more bytes and asks again; after a true it
    // must ask once more, since one read can bring several frames.
    if (buf.size() < 2) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(buf.data());
    std::size_t n = b[1] & 0x7f, head = 2;
    if (n == 126) {
        if (buf.size() < 4) return false;
        // High byte first: 0x01 and 0x2c make 300.
        n = (std::size_t{b[2]} << 8) | b[3];
        head = 4;
    } else if (n == 127) {
        return false;  // never this large here
    }
    // Server frames carry no mask, so the payload starts right after the length.
    if (buf.size() < head + n) return false;
    // Read before the erase below, which moves the bytes that b points at.
    opcode = b[0] & 0x0f;
    payload = buf.substr(head, n);
    buf.erase(0, head + n);
    return true;
}

// Blocking, for the set-up: the next text message.
nlohmann::json readText(Client& c, int timeoutMs) {
    // One deadline for the whole call, so frames of other kinds arriving meanwhile do not extend
    // the wait.
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Frames already in c.in are looked at before waiting, as the last read may have brought
        // more than one. Frames that are not text are dropped. Bad JSON gives a discarded value
        // instead of an exception, and a timeout or closed connection gives null; callers reject
        // both with is_object().
        int op = 0;
        std::string p;
        while (takeFrame(c.in, op, p))
            if (op == 1) return nlohmann::json::parse(p, nullptr, false);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return nullptr;
        pollfd pf{c.fd, POLLIN, 0};
        if (::poll(&pf, 1, static_cast<int>(left)) <= 0) return nullptr;
        char buf[4096];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) return nullptr;
        c.in.append(buf, static_cast<std::size_t>(n));
    }
}

// Connects and does the WebSocket upgrade by hand. Only the status line is checked, not the accept
// key in the answer.
bool openSocket(Client& c, int port) {
    c.fd = connectTo(port);
    if (c.fd < 0) return false;
    const std::string req = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!sendAll(c.fd, req)) return false;
    for (int i = 0; i < 1000; ++i) {
        if (auto end = c.in.find("\r\n\r\n"); end != std::string::npos) {
            const bool ok = c.in.compare(0, 12, "HTTP/1.1 101") == 0;
            // Only the HTTP header goes: bytes after the blank line may already belong to the
            // first frame, and readText goes on from them.
            c.in.erase(0, end + 4);
            return ok;
        }
        pollfd pf{c.fd, POLLIN, 0};
        if (::poll(&pf, 1, 5000) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        c.in.append(buf, static_cast<std::size_t>(n));
    }
    return false;
}

// Each load thread fills one of its own, so no lock is needed; measure adds them up after the
// threads are joined. `sent` and `received` both leave out messages stamped during the warm-up.
struct Result {
    Histogram latency;
    Histogram across;  // the messages between two processes alone
    std::uint64_t sent = 0, received = 0;
    int roomsMade = 0;
};

// With several processes (ports), rooms take them in turn so that half of the rooms have
// their two players on two processes: a load balancer places each connection on its own.
// together: both players of every room on one process (a balancer that hashes the room).
void runRooms(const std::vector<int>& ports, int rooms, double seconds, double warmSeconds, std::atomic<int>& ready,
              int readyAll, bool together, Result& out) {
    // Room r has its host at 2r and its guest at 2r + 1.
    std::vector<Client> clients(static_cast<std::size_t>(rooms) * 2);
    const std::size_t np = ports.size();
    for (int r = 0; r < rooms; ++r) {
        Client& host = clients[2 * r];
        Client& guest = clients[2 * r + 1];
        const int hostPort = ports[static_cast<std::size_t>(r) % np];
        // With two ports, rooms 0 and 1 have host and guest on the same one, while room 2 gets
        // ports 0 and 1 and room 3 gets 1 and 0; then the pattern repeats. With a single port both
        // are always equal.
        const int guestPort = together ? hostPort : ports[static_cast<std::size_t>(r / 2 + r) % np];
        // The first failure ends the set-up, and roomsMade then tells measure how many rooms there
        // really are.
        if (!openSocket(host, hostPort) || !openSocket(guest, guestPort)) break;
        host.across = guest.across = hostPort != guestPort;
        sendAll(host.fd, frame(1, R"({"t":"create","v":1,"build":"load"})"));
        const nlohmann::json made = readText(host, 5000);
        if (!made.is_object() || made.value("t", "") != "created") break;
        sendAll(guest.fd,
                frame(1, nlohmann::json{{"t", "join"}, {"v", 1}, {"build", "load"}, {"code", made["code"]}}.dump()));
        const nlohmann::json joined = readText(guest, 5000);
        if (!joined.is_object() || joined.value("t", "") != "joined") break;
        readText(host, 5000);  // peer joined
        ++out.roomsMade;
    }
    // The loop may have stopped halfway through a room; only complete pairs take part in the run.
    clients.resize(static_cast<std::size_t>(out.roomsMade) * 2);
    // A barrier: no thread sends until all have finished their set-up, so making rooms does not
    // disturb the figures. A thread that made no room must count itself too, or the others would
    // wait for ever.
    ready.fetch_add(1);
    while (ready.load() < readyAll) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    // The sockets stay blocking until here because the set-up reads and writes rely on it. The
    // index stored with each event leads back to its client, so the vector must not change size
    // from now on.
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ::fcntl(clients[i].fd, F_SETFL, O_NONBLOCK);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, clients[i].fd, &e);
    }
    const std::int64_t period = 1'000'000'000 / 60;
    // With 1 s of warm-up and 8 s of measuring, messages stamped from 1 s to 9 s after the start
    // count, and reading goes on until 9.3 s.
    const std::int64_t start = nowNs(), warm = start + static_cast<std::int64_t>(warmSeconds * 1e9),
                       end = warm + static_cast<std::int64_t>(seconds * 1e9);
    std::mt19937_64 rng(static_cast<std::uint64_t>(start));
    // A random start within one period spreads the clients over about 16.7 ms; otherwise all of
    // them would send in the same instant, and the queue that makes would show as latency.
    for (Client& c : clients) c.nextNs = start + static_cast<std::int64_t>(rng() % period);
    // Bytes 0 to 3 take the wire constants and bytes 4 to 11 the send time, which the receiving
    // side below reads from the same place; the rest is filler.
    std::string msg(40, '\x07');
    msg[0] = static_cast<char>(rk::net::wire::kMagic0);
    msg[1] = static_cast<char>(rk::net::wire::kMagic1);
    msg[2] = static_cast<char>(rk::net::wire::kVersion);
    msg[3] = static_cast<char>(rk::net::wire::Kind::Inputs);
    std::vector<epoll_event> events(256);
    char buf[65536];
    // Sending stops at the end; what is still on its way has a moment to arrive.
    const std::int64_t drained = end + 300'000'000;
    for (std::int64_t now = nowNs(); now < drained; now = nowNs()) {
        for (Client& c : clients) {
            // A client that is behind sends one message for each period missed, which keeps the
            // rate at 60 a second: 40 ms late means three at once. The stamp is the moment of
            // sending, not the due time, so the load's own delay is not charged to the relay.
            while (now < end && c.nextNs <= now) {
                const std::int64_t stamp = nowNs();
                std::memcpy(msg.data() + 4, &stamp, sizeof stamp);
                const std::string f = frame(2, msg);
                // Only a message the kernel took whole counts as sent. One refused because the
                // socket's buffer is full is not tried again, and so does not show up as lost in
                // the relay.
                if (::send(c.fd, f.data(), f.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(f.size()) &&
                    stamp >= warm)
                    ++out.sent;
                c.nextNs += period;
            }
        }
        // At most 1 ms, so that the send loop above comes round well within a period.
        const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 1);
        for (int i = 0; i < n; ++i) {
            Client& c = clients[events[i].data.u64];
            // The bound keeps one busy socket from holding up the others. What is left unread is
            // reported again by the next epoll_wait, since the events are level-triggered.
            for (int reads = 0; reads < 16; ++reads) {
                const ssize_t got = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (got <= 0) break;
                c.in.append(buf, static_cast<std::size_t>(got));
            }
            int op = 0;
            std::string p;
            // One arrival time for all frames of this batch, taken once their bytes are here.
            const std::int64_t at = nowNs();
            while (takeFrame(c.in, op, p)) {
                // 12 bytes are the least that hold the 8-byte stamp at offset 4; pings and text
                // messages fall out here as well.
                if (op != 2 || p.size() < 12) continue;
                std::int64_t stamp = 0;
                std::memcpy(&stamp, p.data() + 4, sizeof stamp);
                // The same test as on the sending side, so that received and sent are about the
                // same messages and the loss can be worked out from them.
                if (stamp < warm) continue;
                ++out.received;
                out.latency.add(at - stamp);
                if (c.across) out.across.add(at - stamp);
            }
        }
    }
    ::close(ep);
    for (Client& c : clients) ::close(c.fd);
}

// The calling process on one core only, so the load and what serves it do not share.
void pinToCore(int core) {
    // Called in a forked child before exec: the mask survives exec and passes to the threads the
    // server starts.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// A port of 0 means it did not come up. The pid may still be set then, and the process has to be
// stopped and waited for through it.
struct ServerProcess {
    pid_t pid = -1;
    int port = 0;
};

// The server on a free port, pinned to one core, with the per-address limits opened up (the
// whole load comes from one address).
ServerProcess startServer(const std::string& path, int core, const std::string& redis = "") {
    ServerProcess s;
    int out[2];
    if (::pipe(out) != 0) return s;
    // measure forks only while no load thread is running, as those of the step before have been
    // joined.
    s.pid = ::fork();
    if (s.pid == 0) {
        pinToCore(core);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        const char* dir = "/tmp";
        // A successful execl does not return, so the second call below is the one for a run
        // without Redis.
        if (!redis.empty())
            ::execl(path.c_str(), path.c_str(), "--port", "0", "--web", dir, "--connections-per-address", "1000000",
                    "--max-connections", "1000000", "--max-rooms", "1000000", "--address-messages-per-second",
                    "10000000", "--address-message-burst", "10000000", "--address-creates-per-minute", "1000000",
                    "--address-create-burst", "1000000", "--redis", redis.c_str(), static_cast<char*>(nullptr));
        ::execl(path.c_str(), path.c_str(), "--port", "0", "--web", dir, "--connections-per-address", "1000000",
                "--max-connections", "1000000", "--max-rooms", "1000000", "--address-messages-per-second", "10000000",
                "--address-message-burst", "10000000", "--address-creates-per-minute", "1000000",
                "--address-create-burst", "1000000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The first line the server prints names its address. Each byte may take up to 5 s. If exec
    // failed, the child's end of the pipe closes, the read gives nothing and the port stays 0;
    // that needs the parent's copy of the write end closed first, as above.
    std::string line;
    char ch;
    pollfd pf{out[0], POLLIN, 0};
    while (line.size() < 512 && ::poll(&pf, 1, 5000) > 0 && ::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    const auto at = line.find("127.0.0.1:");
    if (at != std::string::npos) s.port = std::atoi(line.c_str() + at + 10);
    return s;
}

// User and system time of all the process's threads since it started, so callers take the
// difference of two readings. It must be read while the process still exists; otherwise the answer
// is 0.
double cpuSeconds(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char buf[2048] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The program's name stands in brackets and may itself hold spaces or brackets, so fields are
    // counted from the last closing one.
    const char* p = std::strrchr(buf, ')');
    if (!p || n == 0) return 0;
    unsigned long utime = 0, stime = 0;
    // After ") ": state, then fields 4..13; utime and stime are fields 14 and 15.
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A step that could not start its processes comes back with all zeros, a p99 of 0 included, so a
// caller must look at `rooms` as well as the latency.
struct Step {
    int rooms = 0;
    double p50 = 0, p99 = 0, maxMs = 0, lossPct = 0, cpuPct = 0, perSecond = 0, kibPerRoom = 0;
};

// Resident memory of a process, KiB.
double rssKib(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(f);
    return kib;
}

// redis-server on 127.0.0.1, pinned to its own core, nothing kept on disk.
ServerProcess startRedis(const std::string& path, int core) {
    ServerProcess s;
    // Chosen before the fork, so that the child and the parent's connection test below both know
    // it.
    s.port = rk::server::freeLoopbackPort();
    s.pid = ::fork();
    if (s.pid == 0) {
        pinToCore(core);
        // Redis's own output would otherwise land among the results on stdout.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        const std::string port = std::to_string(s.port);
        ::execlp(path.c_str(), path.c_str(), "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
                 "--appendonly", "no", "--loglevel", "warning", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up to 200 tries 20 ms apart, about 4 s; a connection that is accepted is the sign that Redis
    // is up.
    for (int i = 0; i < 200; ++i) {
        const int fd = connectTo(s.port);
        if (fd >= 0) {
            ::close(fd);
            return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The port tells the caller of the failure, while the pid stays so that stopAll can still end
    // the process.
    s.port = 0;
    return s;
}

struct Setup {
    std::string server;
    std::vector<int> cores;  // one server process on each
    std::string redis;       // redis-server's path: the rooms in Redis (several processes)
    int redisCore = 0;
    bool together = false;  // no room across two processes
};

// Each step starts fresh processes, so memory and leftover rooms of one step do not weigh on the
// next. The order matters: memory before any room, then the load threads' set-up and warm-up, then
// CPU and memory, then the join, CPU again, and only then the stop.
Step measure(const Setup& setup, int rooms, double seconds, int threads) {
    Step step;
    ServerProcess redis;
    std::vector<ServerProcess> servers;
    // To be called on each way out. The servers go before the Redis they use, and waiting for each
    // frees its core before the next step.
    const auto stopAll = [&] {
        for (ServerProcess& p : servers)
            if (p.pid > 0) ::kill(p.pid, SIGTERM), ::waitpid(p.pid, nullptr, 0);
        if (redis.pid > 0) ::kill(redis.pid, SIGTERM), ::waitpid(redis.pid, nullptr, 0);
    };
    if (!setup.redis.empty()) {
        redis = startRedis(setup.redis, setup.redisCore);
        if (redis.port <= 0) {
            std::fprintf(stderr, "rinkora-server-load: redis-server did not start\n");
            stopAll();
            return step;
        }
    }
    std::vector<int> ports;
    for (int core : setup.cores) {
        servers.push_back(
            startServer(setup.server, core, setup.redis.empty() ? "" : "127.0.0.1:" + std::to_string(redis.port)));
        if (servers.back().port <= 0) {
            std::fprintf(stderr, "rinkora-server-load: the server did not start\n");
            stopAll();
            return step;
        }
        ports.push_back(servers.back().port);
    }
    std::vector<pid_t> pids;
    for (const ServerProcess& p : servers) pids.push_back(p.pid);
    if (redis.pid > 0) pids.push_back(redis.pid);
    double rss0 = 0;
    for (pid_t p : pids) rss0 += rssKib(p);

    // No thread is left without a room.
    threads = std::max(1, std::min(threads, rooms));
    // Sized once: each thread keeps a reference to its own element.
    std::vector<Result> results(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    std::atomic<int> ready{0};
    const double warm = 1.0;
    for (int t = 0; t < threads; ++t) {
        // The remainder goes to the first threads: 10 rooms over 4 threads are 3, 3, 2 and 2.
        const int mine = rooms / threads + (t < rooms % threads ? 1 : 0);
        pool.emplace_back(
            [&, t, mine] { runRooms(ports, mine, seconds, warm, ready, threads, setup.together, results[t]); });
    }
    while (ready.load() < threads) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Sleeps through the warm-up, so that the CPU reading starts about when messages begin to
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(warm * 1000)));
    double cpu0 = 0, rss1 = 0;
    // Memory is read while the rooms are still open; runRooms closes its sockets before the join
    // below returns.
    for (pid_t p : pids) cpu0 += cpuSeconds(p), rss1 += rssKib(p);
    const auto t0 = Clock::now();
    for (auto& th : pool) th.join();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    // The CPU used between the two readings, summed over all servers and Redis, so with several
    // processes the share can pass 100 %. From 3 s to 7.15 s over 8.3 s of wall time gives 50 %.
    // It has to be read before stopAll, which takes the /proc entries away.
    double cpu = -cpu0;
    for (pid_t p : pids) cpu += cpuSeconds(p);
    stopAll();

    Result all;
    for (const Result& r : results) {
        all.latency.merge(r.latency);
        all.across.merge(r.across);
        all.sent += r.sent;
        all.received += r.received;
        all.roomsMade += r.roomsMade;
    }
    step.rooms = all.roomsMade;
    step.p50 = all.latency.quantileMs(0.5);
    step.p99 = all.latency.quantileMs(0.99);
    step.maxMs = static_cast<double>(all.latency.maxNs) / 1e6;
    // 995 received of 1000 sent is 0.5 %. Nothing sent counts as all lost, so such a step cannot
    // pass.
    step.lossPct = all.sent ? 100.0 * (1.0 - static_cast<double>(all.received) / static_cast<double>(all.sent)) : 100;
    step.cpuPct = wall > 0 ? 100.0 * cpu / wall : 0;
    // Divided by the measured seconds and not by the wall time, which also holds the drain:
    // counted messages were all stamped within those seconds.
    step.perSecond = static_cast<double>(all.received) / seconds;
    step.kibPerRoom = all.roomsMade > 0 ? (rss1 - rss0) / all.roomsMade : 0;
    std::printf(
        "rooms %5d (made %5d): %8.0f messages/s relayed, latency p50 %.2f ms, p99 %.2f ms (across processes %.2f ms), "
        "max %.1f ms, "
        "lost %.2f %%, server cpu %.0f %% of one core, %.1f KiB a room\n",
        rooms, all.roomsMade, step.perSecond, step.p50, step.p99, all.across.count ? all.across.quantileMs(0.99) : 0.0,
        step.maxMs, step.lossPct, step.cpuPct, step.kibPerRoom);
    std::fflush(stdout);
    return step;
}

}  // namespace

int main(int argc, char** argv) {
    std::string server = "build/rinkora-server";
    int rooms = 0, threads = 4;
    double seconds = 8;
    bool sweep = false;
    int processes = 1;
    bool together = false;
    std::string redis = "redis-server";
    int core = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)) - 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so it may be called only once, in the
        // branch of an option that has a value.
        auto value = [&](const char* what) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "rinkora-server-load: %s needs %s\n", a.c_str(), what);
                std::exit(2);
            }
            return std::string(argv[++i]);
        };
        if (a == "--server")
            server = value("a path");
        else if (a == "--rooms")
            rooms = std::atoi(value("a number").c_str());
        else if (a == "--seconds")
            seconds = std::atof(value("a number").c_str());
        else if (a == "--threads")
            threads = std::atoi(value("a number").c_str());
        else if (a == "--core")
            core = std::atoi(value("a number").c_str());
        else if (a == "--sweep")
            sweep = true;
        else if (a == "--processes")
            processes = std::atoi(value("a number").c_str());
        else if (a == "--redis-server")
            redis = value("a path");
        else if (a == "--together")
            together = true;
        else {
            std::fprintf(stderr,
                         "usage: rinkora-server-load [--server PATH] [--rooms N | --sweep] [--seconds S] "
                         "[--threads T] [--core C] [--processes N [--redis-server PATH] [--together]]\n");
            return 2;
        }
    }
    if (!sweep && rooms <= 0) sweep = true;
    const int cpus = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    // Two cores are kept back, one for Redis and one for the load: with 8 cores, 6 servers from
    // core 7 take 7 to 2, Redis takes 1 and the load 0.
    if (seconds <= 0 || seconds > 600 || threads < 1 || threads > 64 || processes < 1 || processes > cpus - 2) {
        std::fprintf(stderr, "rinkora-server-load: --seconds 0..600, --threads 1..64, --processes 1..cores-2\n");
        return 2;
    }
    // Several processes: one core each, counting down from `core`, and Redis's below them.
    Setup setup;
    setup.server = server;
    setup.together = together;
    for (int p = 0; p < processes; ++p) setup.cores.push_back(core - p);
    if (processes > 1) {
        setup.redis = redis;
        // With core 7 and 3 processes the servers have 7, 6 and 5, and Redis 4.
        setup.redisCore = core - processes;
    }
    // Two sockets a room, and the server's own.
    rlimit fds{};
    ::getrlimit(RLIMIT_NOFILE, &fds);
    // The soft limit goes up to the hard one: 20000 rooms need 40000 sockets in this process
    // alone. The servers inherit the limit through fork.
    fds.rlim_cur = fds.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &fds);
    // The load itself keeps off the server's core.
    cpu_set_t set;
    CPU_ZERO(&set);
    // Leaves the cores above `core` and those below the ones in use: with core 7, 0 to 6 for one
    // process and 0 to 3 for three. Load threads started later inherit this mask; the child
    // processes replace it in pinToCore.
    for (int c = 0; c < cpus; ++c)
        if (c > core || c < core - processes + (processes > 1 ? 0 : 1)) CPU_SET(c, &set);
    ::sched_setaffinity(0, sizeof set, &set);
    if (processes == 1)
        std::printf(
            "rinkora-server-load: the server on core %d, %d load threads, %.0f s a step, 120 messages/s a room\n", core,
            threads, seconds);
    else
        std::printf(
            "rinkora-server-load: %d servers on cores %d..%d and Redis on core %d, %d load threads, %.0f s a step, "
            "120 messages/s a room, %s\n",
            processes, core - processes + 1, core, setup.redisCore, threads, seconds,
            together ? "both players of a room on one process" : "half the rooms across two processes");

    // Stays 0, with an empty atBest, when no step keeps within the limits.
    int best = 0;
    Step atBest;
    if (!sweep) {
        Step s = measure(setup, rooms, seconds, threads);
        if (s.p99 <= 10 && s.lossPct < 1) best = s.rooms, atBest = s;
    } else {
        // Up in steps until p99 passes 10 ms (or messages are lost); then between the last two.
        int lo = 0, hi = 0;
        const int from = 100 * processes;
        // With two processes: 200, 400 and so on to 2000, then 2500, 3000 and on.
        for (int n = from; n <= 20000; n = n < 1000 * processes ? n + 100 * processes : n + 250 * processes) {
            Step s = measure(setup, n, seconds, threads);
            // Fewer rooms than asked for is a failure too, which also catches a step whose
            // processes did not start and whose p99 is therefore 0.
            if (s.rooms < n || s.p99 > 10 || s.lossPct >= 1) {
                hi = n;
                break;
            }
            lo = n;
            best = n;
            atBest = s;
        }
        // Halves the gap at most three times: from 1000 and 1250 it tries 1125, then 1187 and 1218
        // if each passes. If no step failed, hi is still 0 and the loop does not run.
        for (int round = 0; round < 3 && hi - lo > 50; ++round) {
            const int mid = (lo + hi) / 2;
            Step s = measure(setup, mid, seconds, threads);
            if (s.rooms == mid && s.p99 <= 10 && s.lossPct < 1) {
                lo = best = mid;
                atBest = s;
            } else {
                hi = mid;
            }
        }
    }
    if (processes == 1)
        std::printf(
            "server: rooms_per_core_p99_10ms=%d p99_ms=%.2f p50_ms=%.2f messages_per_s=%.0f server_cpu_pct=%.0f "
            "mem_kib_per_room=%.1f\n",
            best, atBest.p99, atBest.p50, atBest.perSecond, atBest.cpuPct, atBest.kibPerRoom);
    else
        std::printf(
            "servers: rooms_total_p99_10ms=%d processes=%d p99_ms=%.2f p50_ms=%.2f messages_per_s=%.0f "
            "cpu_pct=%.0f mem_kib_per_room=%.1f\n",
            best, processes, atBest.p99, atBest.p50, atBest.perSecond, atBest.cpuPct, atBest.kibPerRoom);
    return 0;
}
