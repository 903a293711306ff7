#!/usr/bin/env python3
"""Fails when a file under src/ includes a folder that is not below its own, or a file of
the server (server/, beside src/) includes anything of the game but src/net/.

The folders stand in layers, top to bottom; folders on one line are siblings and never
include each other. An include within a folder is always allowed. With every include
pointing down, no two folders can include each other, directly or round a cycle.
"""
import pathlib
import re
import sys

LAYERS = [
    ["shell"],                # composition root: main, start-up, scene registration
    ["match", "screens"],     # the scenes
    ["game"],                 # GameContext, the facts the scenes share
    ["ads", "services"],      # ad placement and house ads; our game and social networks
    ["records"],              # the saved tables, achievements, sharing a win
    ["api", "net"],           # service interfaces and settings | the online match's messages and rollback
    ["engine"],               # engine core: runtime, display tree, scenes, physics, sound
    ["engine/platform"],      # the machine under the core: SDL window, headless, browser
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The deepest known folder holding path (relative to src/), or None."""
    parts = path.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        if "/".join(parts[:n]) in RANK:
            return "/".join(parts[:n])
    return None


def server_faults(server):
    """rinkora-server shares the per-frame messages' format with the game and nothing else."""
    faults = []
    for file in sorted(server.rglob("*")):
        if file.suffix not in (".cpp", ".hpp", ".h"):
            continue
        rel = file.relative_to(server.parent).as_posix()
        for target in INCLUDE.findall(file.read_text(errors="replace")):
            if (file.parent / target).exists() or target.startswith("net/"):
                continue
            faults.append(f'{rel}: includes "{target}": the server includes only src/net/ and its own files')
    return faults


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    server = src.resolve().parent / "server"
    if server.is_dir():
        faults += server_faults(server)
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".cpp", ".hpp", ".h"):
            continue
        rel = file.relative_to(src).as_posix()
        here = folder_of(rel)
        if here is None:
            faults.append(f"{rel}: its folder has no place in the layers of scripts/check-layers.py")
            continue
        for target in INCLUDE.findall(file.read_text(errors="replace")):
            there = folder_of(target)
            if there is None or there == here or RANK[there] > RANK[here]:
                continue
            side = "beside" if RANK[there] == RANK[here] else "above"
            faults.append(f'{rel}: includes "{target}", from {there}/, which stands {side} {here}/')
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
