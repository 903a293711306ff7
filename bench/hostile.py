#!/usr/bin/env python3
"""The hostile-client run (make bench-hostile; not in CI, loopback only, bounded in count and time).

Starts redis-server and two rinkora-server processes sharing it on 127.0.0.1, then, while two
honest players (127.0.0.10 on one process, 127.0.0.11 on the other) play a relayed match at
60 messages a second each way, one address (127.0.0.66..69, sources on the loopback range)
throws at them: 10,000 connection attempts, 1,000 half-open connections (a request line and
never the rest), 1 MiB frames, random bytes before and after the handshake, replayed and
borrowed tokens, and a message flood. Last line: `hostile: key=value ...`.

usage: bench/hostile.py [BUILD]
"""
import asyncio, json, os, random, signal, socket, struct, subprocess, sys, tempfile, threading, time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
SERVER = os.path.join(BUILD, "rinkora-server")
HOST = "127.0.0.1"
ATTACK = "127.0.0.66"       # connection attempts, garbage, big frames, tokens
HALF_OPEN = "127.0.0.67"    # the half-open connections
FLOOD = "127.0.0.68"        # the message flood
MATCH_SECONDS = 120  # the longest the attack may take


def free_port():
    s = socket.socket()
    s.bind((HOST, 0))
    p = s.getsockname()[1]
    s.close()
    return p


def rss_kib(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def handshake(port):
    return (f"GET /ws HTTP/1.1\r\nHost: {HOST}:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n").encode()


def frame(op, payload, declared=None):
    n = len(payload) if declared is None else declared
    head = bytes([0x80 | op])
    if n < 126:
        head += bytes([0x80 | n])
    elif n < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", n)
    return head + b"\0\0\0\0" + payload


class Blocking:
    """A blocking WebSocket client from a chosen source address."""

    def __init__(self, port, source):
        self.s = socket.socket()
        self.s.bind((source, 0))
        self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.s.settimeout(5)
        self.s.connect((HOST, port))
        self.s.sendall(handshake(port))
        self.buf = b""
        while b"\r\n\r\n" not in self.buf:
            d = self.s.recv(4096)
            if not d:
                raise ConnectionError("closed in the handshake")
            self.buf += d
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        if not head.startswith(b"HTTP/1.1 101"):
            raise ConnectionError(head[:40])

    def send(self, op, payload):
        self.s.sendall(frame(op, payload))

    def text(self, obj):
        self.send(1, json.dumps(obj).encode())

    def next(self, timeout=5):
        self.s.settimeout(timeout)
        while True:
            if len(self.buf) >= 2:
                n = self.buf[1] & 0x7F
                h = 2
                if n == 126:
                    h = 4
                    if len(self.buf) >= 4:
                        n = struct.unpack(">H", self.buf[2:4])[0]
                if len(self.buf) >= h + n and (h == 2 or len(self.buf) >= 4):
                    op = self.buf[0] & 0x0F
                    p = self.buf[h:h + n]
                    self.buf = self.buf[h + n:]
                    if op == 9:
                        self.send(10, p)
                        continue
                    return op, p
            d = self.s.recv(65536)
            if not d:
                raise ConnectionError("closed")
            self.buf += d

    def json(self, timeout=5):
        while True:
            op, p = self.next(timeout)
            if op == 1:
                return json.loads(p)


def honest_match(port_a, port_b, done, out):
    """Host on A from 127.0.0.10, guest on B from 127.0.0.11, 60 stamped messages a second each
    way, until done is set (at most MATCH_SECONDS)."""
    host = Blocking(port_a, "127.0.0.10")
    host.text({"t": "create", "v": 1, "build": "hostile"})
    made = host.json()
    guest = Blocking(port_b, "127.0.0.11")
    guest.text({"t": "join", "v": 1, "build": "hostile", "code": made["code"]})
    joined = guest.json()
    assert joined["t"] == "joined", joined
    host.json()  # peer joined
    out["room"] = (made["id"], made["token"], joined["token"])
    lat = []
    sent = [0]
    stop = time.monotonic() + MATCH_SECONDS

    def reader(c):
        while time.monotonic() < stop + 1:
            try:
                op, p = c.next(timeout=1)
            except (socket.timeout, TimeoutError):
                continue
            except (ConnectionError, OSError):
                return
            if op == 2 and len(p) >= 12:
                lat.append((time.perf_counter_ns() - struct.unpack("<q", p[4:12])[0]) / 1e6)

    readers = [threading.Thread(target=reader, args=(c,), daemon=True) for c in (host, guest)]
    for r in readers:
        r.start()
    period = 1 / 60
    nxt = time.monotonic()
    while time.monotonic() < stop and not done.is_set():
        for c in (host, guest):
            msg = b"RK\x01\x01" + struct.pack("<q", time.perf_counter_ns()) + b"\x07" * 28
            c.send(2, msg)
            sent[0] += 1
        nxt += period
        time.sleep(max(0, nxt - time.monotonic()))
    stop = time.monotonic()
    for r in readers:
        r.join(timeout=3)
    out["lat"] = lat
    out["sent"] = sent[0]
    host.text({"t": "leave", "token": made["token"]})
    guest.text({"t": "leave", "token": joined["token"]})


async def open_raw(port, source):
    r, w = await asyncio.wait_for(asyncio.open_connection(HOST, port, local_addr=(source, 0)), 5)
    return r, w


async def read_head(r):
    return await asyncio.wait_for(r.readuntil(b"\r\n\r\n"), 5)


async def attempts(ports, count, stats):
    """count WebSocket handshakes from one address, 200 at a time, each closed at once."""
    sem = asyncio.Semaphore(200)

    async def one(i):
        async with sem:
            port = ports[i % len(ports)]
            try:
                r, w = await open_raw(port, ATTACK)
                w.write(handshake(port))
                head = await read_head(r)
                if head.startswith(b"HTTP/1.1 101"):
                    # a refused one (over the per-address count) is closed by the server at once
                    try:
                        d = await asyncio.wait_for(r.read(64), 0.05)
                        stats["closed_by_server" if d == b"" or d[:1] == b"\x88" else "open"] += 1
                    except asyncio.TimeoutError:
                        stats["open"] += 1
                w.close()
                stats["attempts"] += 1
            except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
                stats["failed"] += 1

    await asyncio.gather(*(one(i) for i in range(count)))


async def half_open(ports, count, hold, stats):
    """count connections that send half a request and wait; when does the server hang up?"""
    start = time.monotonic()
    closed_at = []

    async def one(i):
        port = ports[i % len(ports)]
        try:
            r, w = await open_raw(port, HALF_OPEN)
        except (OSError, asyncio.TimeoutError):
            stats["half_open_failed"] += 1
            return
        w.write(b"GET /ws HTTP/1.1\r\nHost: x\r\n" if i % 2 else b"")  # half a request, or nothing
        try:
            d = await asyncio.wait_for(r.read(1), hold)
            closed_at.append(time.monotonic() - start)
        except asyncio.TimeoutError:
            stats["half_open_still_open"] += 1
        except OSError:
            closed_at.append(time.monotonic() - start)
        w.close()

    await asyncio.gather(*(one(i) for i in range(count)))
    stats["half_open_closed"] = len(closed_at)
    stats["half_open_closed_s_max"] = round(max(closed_at), 1) if closed_at else None


async def big_frames(ports, count, stats):
    """WebSocket frames that say 1 MiB, and their bytes: refused before they are kept."""
    await asyncio.sleep(1)  # past the first rush of connection attempts from the same address
    for i in range(count):
        port = ports[i % len(ports)]
        try:
            r, w = await open_raw(port, ATTACK)
            w.write(handshake(port))
            await read_head(r)
            t0 = time.monotonic()
            w.write(frame(2, b"", declared=1 << 20))
            try:
                for _ in range(16):
                    w.write(os.urandom(65536))
                    await asyncio.wait_for(w.drain(), 2)
            except (OSError, asyncio.TimeoutError):
                pass
            # the server's error (too_big) and close frame, or the end of the connection
            got, closed = b"", False
            deadline = time.monotonic() + 3
            while not closed and time.monotonic() < deadline:
                try:
                    d = await asyncio.wait_for(r.read(4096), max(0.01, deadline - time.monotonic()))
                except (OSError, asyncio.TimeoutError):
                    break
                got += d
                closed = d == b"" or b"\x88" in got
            if closed:
                stats["big_closed"] += 1
                stats["big_closed_ms_max"] = max(stats["big_closed_ms_max"], round((time.monotonic() - t0) * 1000))
            else:
                stats["big_not_closed"] += 1
            w.close()
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            stats["big_failed"] += 1


async def garbage(ports, count, stats):
    """Random bytes: instead of a request, and as frames after the handshake."""
    rnd = random.Random(66)
    for i in range(count):
        port = ports[i % len(ports)]
        try:
            r, w = await open_raw(port, ATTACK)
            if i % 2:
                w.write(handshake(port))
                await read_head(r)
            w.write(bytes(rnd.getrandbits(8) for _ in range(rnd.randint(1, 4096))))
            try:
                await asyncio.wait_for(r.read(1), 0.5)
            except (asyncio.TimeoutError, OSError):
                pass
            w.close()
            stats["garbage"] += 1
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            stats["garbage_failed"] += 1


def tokens(ports, room, stats):
    """Replayed and borrowed tokens: the honest room's id with made-up tokens, a token of a room
    that has ended, a token of one room shown in another."""
    rid, htok, gtok = room
    c = Blocking(ports[0], ATTACK)
    for i in range(50):
        c.text({"t": "resume", "id": rid, "token": "%032x" % random.getrandbits(128)})
        m = c.json()
        stats["tokens_refused" if m.get("reason") == "not_found" else "tokens_taken"] += 1
        time.sleep(0.01)
    # A room of our own, ended, then resumed with its token (replayed).
    c.text({"t": "create", "v": 1, "build": "x"})
    mine = c.json()
    if mine.get("t") == "created":
        c.text({"t": "leave", "token": mine["token"]})
        d = Blocking(ports[1], ATTACK)
        d.text({"t": "resume", "id": mine["id"], "token": mine["token"]})
        m = d.json()
        stats["replayed_refused" if m.get("reason") == "expired" else "replayed_taken"] += 1
        # the honest room's id with our ended room's token
        d.text({"t": "resume", "id": rid, "token": mine["token"]})
        m = d.json()
        stats["borrowed_refused" if m.get("reason") == "not_found" else "borrowed_taken"] += 1
        # signals with a token not ours
        d.text({"t": "signal", "token": htok, "data": {}})
        m = d.json()
        stats["signal_refused" if m.get("reason") == "not_found" else "signal_taken"] += 1


def flood(port, seconds, stats):
    """Pings as fast as the socket takes them; hung up, it connects again (from the same address)."""
    chunk = frame(1, b'{"t":"ping","n":1}') * 200
    one = len(frame(1, b'{"t":"ping","n":1}'))
    t0 = time.monotonic()
    stop = t0 + seconds
    sent = hung_up = 0
    while time.monotonic() < stop:
        try:
            c = Blocking(port, FLOOD)
        except (OSError, ConnectionError):
            time.sleep(0.01)
            continue
        c.s.setblocking(False)
        pending = b""
        while time.monotonic() < stop:
            try:
                if not pending:
                    pending = chunk
                    sent += len(chunk) // one
                n = c.s.send(pending)
                pending = pending[n:]  # a frame cut by a short send goes on where it stopped
            except BlockingIOError:
                time.sleep(0.001)
            except OSError:
                hung_up += 1
                break
            try:
                while c.s.recv(65536):
                    pass
            except (BlockingIOError, OSError):
                pass
        c.s.close()
    stats["flood_sent"] = sent
    stats["flood_hung_up"] = hung_up
    stats["flood_s"] = round(time.monotonic() - t0, 1)


def main():
    tmp = tempfile.mkdtemp(prefix="rk-hostile-")
    os.makedirs(os.path.join(tmp, "web"))
    rport = free_port()
    procs = []
    redis = subprocess.Popen(["redis-server", "--port", str(rport), "--bind", HOST, "--save", "", "--appendonly", "no",
                              "--loglevel", "warning"], stdout=subprocess.DEVNULL)
    procs.append(redis)
    for _ in range(100):
        try:
            socket.create_connection((HOST, rport), 0.2).close()
            break
        except OSError:
            time.sleep(0.05)
    ports = [free_port(), free_port()]
    servers = []
    for p in ports:
        s = subprocess.Popen([SERVER, "--web", os.path.join(tmp, "web"), "--port", str(p), "--redis",
                              f"{HOST}:{rport}", "--metrics"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        servers.append(s)
        procs.append(s)
    time.sleep(0.5)
    peak = {"kib": 0}
    base = sum(rss_kib(p.pid) for p in procs)
    watching = [True]

    def watch():
        while watching[0]:
            peak["kib"] = max(peak["kib"], sum(rss_kib(p.pid) for p in procs))
            time.sleep(0.2)

    threading.Thread(target=watch, daemon=True).start()
    stats = {k: 0 for k in ["attempts", "failed", "open", "closed_by_server", "half_open_failed",
                            "half_open_still_open", "big_closed", "big_not_closed", "big_failed", "big_closed_ms_max",
                            "garbage", "garbage_failed", "tokens_refused", "tokens_taken", "replayed_refused",
                            "replayed_taken", "borrowed_refused", "borrowed_taken", "signal_refused", "signal_taken"]}
    honest = {}
    done = threading.Event()
    match = threading.Thread(target=honest_match, args=(ports[0], ports[1], done, honest))
    match.start()
    while "room" not in honest and match.is_alive():
        time.sleep(0.05)
    time.sleep(2)  # a quiet start to compare with
    t0 = time.monotonic()
    fl = threading.Thread(target=flood, args=(ports[0], 20, stats))
    fl.start()
    tokens(ports, honest["room"], stats)

    async def attack():
        await asyncio.gather(attempts(ports, 10000, stats), half_open(ports, 1000, 20, stats),
                             big_frames(ports, 20, stats), garbage(ports, 200, stats))

    asyncio.run(attack())
    fl.join()
    attack_s = time.monotonic() - t0
    time.sleep(1)
    done.set()
    match.join()
    watching[0] = False
    up = all(s.poll() is None for s in servers)
    metrics = ""
    try:
        c = socket.create_connection((HOST, ports[0]), 2)
        c.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        while True:
            d = c.recv(65536)
            if not d:
                break
            metrics += d.decode()
    except OSError:
        up = False
    for line in metrics.splitlines():
        if line.startswith("rinkora_limits_hit_total") or line.startswith("rinkora_connections "):
            print("  " + line)
    for p in procs:
        p.send_signal(signal.SIGTERM)
    for p in procs:
        p.wait(timeout=10)
    lat = sorted(honest.get("lat", []))
    p99 = lat[int(0.99 * (len(lat) - 1))] if lat else float("nan")
    p50 = lat[len(lat) // 2] if lat else float("nan")
    lost = 1 - len(lat) / honest["sent"] if honest.get("sent") else 1
    print(f"hostile: attack took {attack_s:.1f} s; " + ", ".join(f"{k} {v}" for k, v in stats.items()))
    print(f"hostile: attack_s={attack_s:.0f} servers_up={int(up)} attempts={stats['attempts'] + stats['failed']} half_open=1000 "
          f"half_open_closed={stats['half_open_closed']} half_open_closed_s_max={stats['half_open_closed_s_max']} "
          f"big_frames_refused={stats['big_closed']}/20 tokens_taken="
          f"{stats['tokens_taken'] + stats['replayed_taken'] + stats['borrowed_taken'] + stats['signal_taken']} "
          f"mem_kib_base={base} mem_kib_peak={peak['kib']} honest_p50_ms={p50:.2f} honest_p99_ms={p99:.2f} "
          f"honest_lost_pct={100 * lost:.2f}")


if __name__ == "__main__":
    main()
