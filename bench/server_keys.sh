#!/usr/bin/env bash
# The servers' part of bench-online's last line: two rinkora-server processes and Redis on
# loopback (rinkora-server-load --processes 2 --sweep, half the rooms across the two), as
# `rooms_total_p99_10ms=N mem_kib_per_room=X`; its own line goes to standard error.
# usage: bench/server_keys.sh BUILD
set -euo pipefail
build=${1:-build}
if [[ ! -x "$build/rinkora-server-load" || ! -x "$build/rinkora-server" ]] || ! command -v redis-server >/dev/null; then
    echo "rooms_total_p99_10ms=na mem_kib_per_room=na"
    exit 0
fi
# Real-time priority (bench-online runs as root) keeps other work on a shared machine from
# setting the tail: the servers wait on their sockets and never spin. Run alone (make
# bench-server) without root, it goes without.
rt=()
[[ $(id -u) == 0 ]] && rt=(chrt -f 5)
line=$("${rt[@]}" "$build/rinkora-server-load" --server "$build/rinkora-server" --processes 2 --threads 8 --sweep |
    grep '^servers: ' | tail -1 || true)
echo "$line" >&2
total=$(sed -n 's/.*rooms_total_p99_10ms=\([0-9]*\).*/\1/p' <<<"$line")
mem=$(sed -n 's/.*mem_kib_per_room=\([0-9.]*\).*/\1/p' <<<"$line")
echo "rooms_total_p99_10ms=${total:-na} mem_kib_per_room=${mem:-na}"
