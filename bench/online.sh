#!/usr/bin/env bash
# The online benchmark (make bench-online; needs root, not in CI): two bots play the online
# match for two minutes between two network namespaces this script makes, 60 ± 10 ms one
# way between them (two vde switches joined by wirefilter) and 2 % of packets lost each way
# (nftables, on each namespace's input hook: the receiver never sees them, the sender does
# not know). Beside it, in namespaces of their own, three bad networks for a minute each:
# 150 ± 20 ms round trip with 3 % loss, a 2 s total outage, and a change of path to a
# slower one (a new candidate pair, or the relay). Then the server's loopback load run,
# when built. The last line: `online: key=value ...`.
# usage: bench/online.sh [BUILD [SECONDS [BAD_NETWORK_SECONDS]]]
# RK_INPUT_DELAY=FRAMES runs the main pair with that input delay (bench_online --input-delay).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-120}
badSeconds=${3:-60}
bin="$build/bench_online"
[[ -x "$bin" ]] || { echo "bench-online: build $bin first (make build)" >&2; exit 1; }
[[ $(id -u) == 0 ]] || { echo "bench-online: needs root (network namespaces)" >&2; exit 1; }
for tool in vde_switch wirefilter nft ip; do
    command -v "$tool" >/dev/null || { echo "bench-online: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

dir=$(mktemp -d /tmp/rk-bench-online.XXXXXX)
pids=()
namespaces=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for f in "$dir"/*.pid; do [[ -f $f ]] && kill "$(cat "$f")" 2>/dev/null || true; done
    for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap cleanup EXIT

# Two namespaces for one run: rkbNAME<a|b><pid>.
pair() {
    ip netns add "rkb$1a$$"
    ip netns add "rkb$1b$$"
    namespaces+=("rkb$1a$$" "rkb$1b$$")
    ip -n "rkb$1a$$" link set lo up
    ip -n "rkb$1b$$" link set lo up
}
# link NAME LINK SUBNET DELAY: a path between NAME's two namespaces, SUBNET.1 and SUBNET.2,
# delayed DELAY (wirefilter's MS+JITTER) each way.
link() {
    local name=$1 l=$2 subnet=$3 delay=$4 side
    local base="$dir/$name$l"
    vde_switch -d -s "$base-a.ctl" -t "rk$name${l}a$$" -p "$base-a.pid"
    vde_switch -d -s "$base-b.ctl" -t "rk$name${l}b$$" -p "$base-b.pid"
    wirefilter -v "$base-a.ctl:$base-b.ctl" -d "$delay" --daemon --pidfile "$base-w.pid"
    for side in a b; do
        local ns="rkb$name$side$$" tap="rk$name$l$side$$"
        ip link set "$tap" netns "$ns"
        ip -n "$ns" addr add "$subnet.$([[ $side == a ]] && echo 1 || echo 2)/24" dev "$tap"
        ip -n "$ns" link set "$tap" up
    done
}
# loss NAME PERCENT: that share of the game's packets dropped as they arrive, both ways.
loss() {
    local side
    for side in a b; do
        ip netns exec "rkb$1$side$$" nft -f - <<NFT
table inet rkbench {
    chain input {
        type filter hook input priority 0;
        udp dport 7000 numgen random mod 100 < $2 drop
    }
}
NFT
    done
}
# play NAME SECONDS SUBNET [FLAGS...]: the two bots on SUBNET, the host in a, the guest in b
# (logs NAME-host.log, NAME-guest.log), FLAGS to both.
play() {
    ip netns exec "rkb$1a$$" "$bin" --role host --bind "$3.1:7000" --peer "$3.2:7000" --seconds "$2" \
        --out "$dir/$1-host.log" "${@:4}" &
    pids+=($!)
    ip netns exec "rkb$1b$$" "$bin" --role guest --bind "$3.2:7000" --peer "$3.1:7000" --seconds "$2" \
        --out "$dir/$1-guest.log" "${@:4}" &
    pids+=($!)
}

# The bad networks, each its own pair of namespaces, run beside the main one. Prints their
# keys once all have played: score_agree_* is 1 when both sides reached the end, every
# confirmed frame both hold is the same on both, and the guest never had to be corrected
# (both run the same build: any correction is a desync).
bad_networks_start() {
    pair l
    link l 1 10.203.11 75+10
    loss l 3
    play l "$badSeconds" 10.203.11
    pair o
    link o 1 10.203.12 60+10
    loss o 2
    play o "$badSeconds" 10.203.12
    # Direct, then on a slower path from halfway on (the host first, the guest 0.3 s
    # later, as the two ends learn of it apart); half a second after, the first path dies.
    pair p
    link p 1 10.203.13 25+5
    link p 2 10.204.13 60+10
    loss p 2
    local half=$((badSeconds / 2))
    ip netns exec "rkbpa$$" "$bin" --role host --seconds "$badSeconds" --out "$dir/p-host.log" --bind 0.0.0.0:7000 \
        --peer 10.203.13.2:7000 --peer2 10.204.13.2:7000 --switch-at "$half" &
    pids+=($!)
    ip netns exec "rkbpb$$" "$bin" --role guest --seconds "$badSeconds" --out "$dir/p-guest.log" --bind 0.0.0.0:7000 \
        --peer 10.203.13.1:7000 --peer2 10.204.13.1:7000 --switch-at "$half.3" &
    pids+=($!)
    # The outage and the path's end, on the clock of the runs' start (their handshake is
    # a few round trips).
    (
        sleep "$half"
        for side in a b; do
            ip netns exec "rkbo$side$$" nft add table inet rkoutage
            ip netns exec "rkbo$side$$" nft add chain inet rkoutage input '{ type filter hook input priority -1; }'
            ip netns exec "rkbo$side$$" nft add rule inet rkoutage input udp dport 7000 drop
        done
        sleep 0.5
        for side in a b; do
            ip netns exec "rkbp$side$$" nft add table inet rkpath
            ip netns exec "rkbp$side$$" nft add chain inet rkpath input '{ type filter hook input priority -1; }'
            ip netns exec "rkbp$side$$" nft add rule inet rkpath input ip saddr 10.203.13.0/24 drop
        done
        sleep 1.5
        for side in a b; do ip netns exec "rkbo$side$$" nft delete table inet rkoutage; done
    ) &
    pids+=($!)
}
bad_networks_keys() {
    python3 - "$dir" "$badSeconds" <<'PY'
import sys
dir, seconds = sys.argv[1], float(sys.argv[2])
total = round(seconds * 60)
def read(path):
    c, stats, rtts = {}, None, []
    for line in open(path):
        p = line.split()
        if p[0] == "f" and float(p[9]) > 0:
            rtts.append(float(p[9]))
        elif p[0] == "c":
            c[int(p[1])] = p[2:]
        elif p[0] == "stats":
            stats = [int(x) for x in p[1:]]
    return c, stats, sorted(rtts)
keys = []
for name, key in (("l", "rtt150_loss3"), ("o", "outage_2s"), ("p", "path_change")):
    try:
        (hc, hs, hr), (gc, gs, gr) = read(f"{dir}/{name}-host.log"), read(f"{dir}/{name}-guest.log")
        common = set(hc) & set(gc)
        ok = bool(common) and max(common) >= total and all(hc[f] == gc[f] for f in common) and gs[1] == 0
        last = max(common) if common else None
        rtt = (hr + gr)[len(hr + gr) // 2] if hr + gr else -1
        print(f"bench-online {key}: round trip median {rtt:.0f} ms, last common confirmed frame {last} of {total}, "
              f"{sum(hc[f] != gc[f] for f in common)} differing, guest corrections {gs[1]}, "
              f"stalls {hs[3]}/{gs[3]}, most frames re-run at once {max(hs[4], gs[4])}", file=sys.stderr)
    except (OSError, TypeError, IndexError, ValueError) as e:
        print(f"bench-online {key}: no result ({e})", file=sys.stderr)
        ok = False
    keys.append(f"score_agree_{key}={int(ok)}")
print(" ".join(keys))
PY
}

pair m
link m 1 10.203.0 60+10
loss m 2
play m "$seconds" 10.203.0 --input-delay "${RK_INPUT_DELAY:-0}"
bad_networks_start
wait "${pids[@]}"
pids=()
badKeys=$(bad_networks_keys)

# The server's own figure, from its loopback load run, when it is built.
rooms=na
if [[ -x "$build/rinkora-server-load" && -x "$build/rinkora-server" ]]; then
    # at real-time priority, as bench/server_keys.sh runs the two processes: the others' work
    # on a shared machine does not set the tail
    line=$(chrt -f 5 "$build/rinkora-server-load" --server "$build/rinkora-server" --sweep | grep '^server: ' | tail -1 || true)
    echo "$line"
    rooms=$(sed -n 's/.*rooms_per_core_p99_10ms=\([0-9]*\).*/\1/p' <<<"$line")
    rooms=${rooms:-na}
fi

serverKeys=$(bench/server_keys.sh "$build")

python3 - "$dir/m-host.log" "$dir/m-guest.log" "$seconds" "$rooms" $badKeys $serverKeys <<'PY'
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
# The own mallet: frames from a new finger position to the mallet's first move; a delayed
# input runs that many frames later, whatever the mallet does meanwhile.
lags = []
for f, s in ((host_f, host_s), (guest_f, guest_s)):
    frames = sorted(f)
    for i, fr in enumerate(frames[1:], 1):
        cur, prev = f[fr], f[frames[i - 1]]
        if cur[3] and cur[4:6] != prev[4:6]:
            lag = 0
            while i + lag < len(frames) and not f[frames[i + lag]][6] and lag < 60:
                lag += 1
            lags.append(lag + (s[6] if len(s) > 6 else 0))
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
      f"rooms_per_core_p99_10ms={sys.argv[4]}" + "".join(" " + k for k in sys.argv[5:]))
PY
