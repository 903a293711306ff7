#!/usr/bin/env bash
# The online benchmark (make bench-online; needs root, not in CI): two bots play the online
# match for two minutes between two network namespaces this script makes, 60 ± 10 ms one
# way between them (two vde switches joined by wirefilter) and 2 % of packets lost each way
# (nftables, on each namespace's input hook: the receiver never sees them, the sender does
# not know). Then the server's loopback load run, when built. The last line:
# `online: key=value ...`.
# usage: bench/online.sh [BUILD [SECONDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-120}
bin="$build/bench_online"
[[ -x "$bin" ]] || { echo "bench-online: build $bin first (make build)" >&2; exit 1; }
[[ $(id -u) == 0 ]] || { echo "bench-online: needs root (network namespaces)" >&2; exit 1; }
for tool in vde_switch wirefilter nft ip; do
    command -v "$tool" >/dev/null || { echo "bench-online: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

dir=$(mktemp -d /tmp/rk-bench-online.XXXXXX)
nsA=rkbenchA$$ nsB=rkbenchB$$ tapA=rkbA$$ tapB=rkbB$$
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for f in "$dir"/*.pid; do [[ -f $f ]] && kill "$(cat "$f")" 2>/dev/null || true; done
    ip netns del "$nsA" 2>/dev/null || true
    ip netns del "$nsB" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

ip netns add "$nsA"
ip netns add "$nsB"
vde_switch -d -s "$dir/a.ctl" -t "$tapA" -p "$dir/a.pid"
vde_switch -d -s "$dir/b.ctl" -t "$tapB" -p "$dir/b.pid"
wirefilter -v "$dir/a.ctl:$dir/b.ctl" -d 60+10 --daemon --pidfile "$dir/w.pid"
for side in A B; do
    ns=ns$side tap=tap$side
    addr=$([[ $side == A ]] && echo 10.203.0.1 || echo 10.203.0.2)
    ip link set "${!tap}" netns "${!ns}"
    ip -n "${!ns}" link set lo up
    ip -n "${!ns}" addr add "$addr/24" dev "${!tap}"
    ip -n "${!ns}" link set "${!tap}" up
    ip netns exec "${!ns}" nft -f - <<NFT
table inet rkbench {
    chain input {
        type filter hook input priority 0;
        udp dport 7000 numgen random mod 100 < 2 drop
    }
}
NFT
done

ip netns exec "$nsA" "$bin" --role host --bind 10.203.0.1:7000 --peer 10.203.0.2:7000 --seconds "$seconds" \
    --out "$dir/host.log" &
pids+=($!)
ip netns exec "$nsB" "$bin" --role guest --bind 10.203.0.2:7000 --peer 10.203.0.1:7000 --seconds "$seconds" \
    --out "$dir/guest.log" &
pids+=($!)
wait "${pids[@]}"
pids=()

# The server's own figure, from its loopback load run, when it is built.
rooms=na
if [[ -x "$build/rinkora-server-load" && -x "$build/rinkora-server" ]]; then
    line=$("$build/rinkora-server-load" --server "$build/rinkora-server" --sweep | grep '^server: ' | tail -1 || true)
    echo "$line"
    rooms=$(sed -n 's/.*rooms_per_core_p99_10ms=\([0-9]*\).*/\1/p' <<<"$line")
    rooms=${rooms:-na}
fi

python3 - "$dir/host.log" "$dir/guest.log" "$seconds" "$rooms" <<'PY'
import statistics, sys
def read(path):
    f, c, stats = {}, {}, None
    for line in open(path):
        p = line.split()
        if p[0] == "f":
            f[int(p[1])] = (float(p[2]), float(p[3]), p[4] == "1", p[5] == "1", int(p[6]), int(p[7]), p[8] == "1", float(p[9]))
        elif p[0] == "c":
            c[int(p[1])] = (float(p[2]), float(p[3]), p[4] == "1", int(p[5]), int(p[6]))
        elif p[0] == "stats":
            stats = [int(x) for x in p[1:]]
    return f, c, stats
host_f, host_c, host_s = read(sys.argv[1])
guest_f, guest_c, guest_s = read(sys.argv[2])
seconds = float(sys.argv[3])
rtts = [v[7] for v in list(host_f.values()) + list(guest_f.values()) if v[7] > 0]
# The own mallet: frames from a new finger position to the mallet's first move.
lags = []
for f in (host_f, guest_f):
    frames = sorted(f)
    for i, fr in enumerate(frames[1:], 1):
        cur, prev = f[fr], f[frames[i - 1]]
        if cur[3] and cur[4:6] != prev[4:6]:
            lag = 0
            while i + lag < len(frames) and not f[frames[i + lag]][6] and lag < 60:
                lag += 1
            lags.append(lag)
# The guest's drawn puck against the host's confirmed puck of the same frame.
errors = []
for fr, g in guest_f.items():
    h = host_c.get(fr)
    if h and g[2] and h[2]:
        errors.append(((g[0] - h[0]) ** 2 + (g[1] - h[1]) ** 2) ** 0.5)
errors.sort()
p95 = errors[int(0.95 * (len(errors) - 1))] if errors else float("nan")
last = max(set(host_c) & set(guest_c)) if set(host_c) & set(guest_c) else None
agree = int(last is not None and host_c[last][3:5] == guest_c[last][3:5])
score = f"{host_c[last][3]}-{host_c[last][4]}" if last else "none"
print(f"bench-online: {len(errors)} frames compared, final confirmed frame {last} at {score}; "
      f"host rollbacks {host_s[0]}, guest rollbacks {guest_s[0]}, stalls {host_s[3]}/{guest_s[3]}, "
      f"most frames re-run at once {max(host_s[4], guest_s[4])}")
print(f"online: rtt_ms_median={statistics.median(rtts):.0f} own_mallet_lag_frames={statistics.median(lags) if lags else 'nan'} "
      f"puck_error_units_p95={p95:.1f} corrections_per_min={guest_s[1] / (seconds / 60):.1f} score_agree={agree} "
      f"rooms_per_core_p99_10ms={sys.argv[4]}")
PY
