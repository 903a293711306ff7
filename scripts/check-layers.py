#!/usr/bin/env python3
"""Fails on any include under src/ or server/ against the layering (docs/architecture.md).

- The folders of src/ stand in layers, top to bottom; folders on one line are siblings and
  never include each other. An include within a folder is always allowed. With every
  include pointing down, no two folders can include each other, directly or round a cycle.
- An include is judged by the file it reaches, as the compiler finds it: a quoted one from
  the including file's own folder first, then from src/ (server files: server/, then src/);
  an angle-bracket one from src/ (and server/). So `"../match/rules.hpp"` is match/'s, and
  `<engine/node.hpp>` is the engine's. Nothing under src/ reaches outside it.
- SDL and Box2D are the engine's (its core and engine/platform/), Emscripten's headers the
  platform's: nowhere else, neither directly nor through an engine header that brings them.
- The JSON library's full header (<nlohmann/json.hpp>) is for the code that reads and
  writes JSON: the engine, the saved tables (records/), the services' and the house ads'
  implementations and the settings reader (api/). The scenes, the shell, the game's context
  and net/ hold the engine's own types (Params, StateDump), and name JSON, where at all,
  through <nlohmann/json_fwd.hpp>: neither directly nor through any header they include.
- Outside src/engine/, of the engine's headers only the public ones: not those private to
  it (ENGINE_PRIVATE), and of engine/platform/ only the platform interface.
- Outside engine/platform/, no test of __EMSCRIPTEN__: what a page does otherwise is the
  platform's to say, behind its interface.
- rinkora-server (server/, beside src/) includes its own files and src/net/ alone, also
  through what src/net/ includes, and none of SDL, Box2D or Emscripten.
"""
import os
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
ENGINE = ("engine", "engine/platform")
# The engine's own headers that no one else includes (the game holds handles, not nodes).
ENGINE_PRIVATE = {"engine/node.hpp", "engine/draw.hpp", "engine/box2d_bodies.hpp"}
# Of engine/platform/, what the core and the game may see.
PLATFORM_INTERFACE = {"engine/platform/platform.hpp"}
# Libraries and the folders that may include them.
LIBRARIES = {
    "SDL": ENGINE,
    "Box2D": ENGINE,
    "Emscripten": ("engine/platform",),
    "JSON": ("engine", "engine/platform", "records", "services", "ads", "api"),
}
# Libraries that no header may bring in where they are not allowed, whichever folder it is
# in (the others are checked through the engine's headers).
THROUGH_ANY_HEADER = {"JSON"}
# Of those, what rinkora-server uses itself.
SERVER_LIBRARIES = {"JSON"}
# Includes against the rule allowed all the same, as (including file, included file), both
# relative to src/. None today.
ALLOWED = set()
SOURCES = {".cpp", ".hpp", ".h", ".cc", ".hh", ".cxx", ".hxx", ".inl", ".ipp"}
PAGE_TEST = re.compile(r'^[ \t]*#[ \t]*(?:if|ifdef|ifndef|elif|elifdef|elifndef)\b.*__EMSCRIPTEN__', re.M)
DIRECTIVE = re.compile(r'^[ \t]*#[ \t]*(?:include|include_next|import)\b[ \t]*(.*)$', re.M)


def library_of(target):
    """The library a header name belongs to (SDL, Box2D, Emscripten), or None."""
    parts = target.split("/")
    lower = [p.lower() for p in parts]
    if "sdl2" in lower[:-1] or re.fullmatch(r"sdl(_\w+)?\.h", lower[-1]):
        return "SDL"
    if "box2d" in lower[:-1] or lower[-1] == "box2d.h":
        return "Box2D"
    if "emscripten" in lower[:-1] or lower[-1] == "emscripten.h":
        return "Emscripten"
    if lower == ["nlohmann", "json.hpp"]:
        return "JSON"
    return None


def places(folders):
    names = [f"src/{f}/" for f in folders]
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def folder_of(path):
    """The deepest known folder holding path (relative to src/), or None."""
    parts = path.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        if "/".join(parts[:n]) in RANK:
            return "/".join(parts[:n])
    return None


def directives(file):
    """Each include of a file as (kind, target): kind '"' or '<', or None when the target
    is not a literal name (a macro)."""
    for rest in DIRECTIVE.findall(file.read_text(errors="replace")):
        m = re.match(r'"([^"]+)"|<([^>]+)>', rest)
        if m is None:
            yield None, rest.strip()
        elif m.group(1) is not None:
            yield '"', m.group(1)
        else:
            yield "<", m.group(2)


def inside(path, root):
    try:
        return path.relative_to(root).as_posix()
    except ValueError:
        return None


class Tree:
    def __init__(self, src):
        self.src = pathlib.Path(os.path.abspath(src))
        self.server = self.src.parent / "server"
        self.reach = {}  # file -> what its includes bring in, through the project's headers

    def resolve(self, file, kind, target, roots):
        """The project file an include reaches, or None (a system header, or missing)."""
        for d in ([file.parent] if kind == '"' else []) + roots:
            p = pathlib.Path(os.path.normpath(d / target))
            if p.is_file():
                return p
        return None

    def roots_of(self, file):
        return [self.server, self.src] if inside(file, self.server) is not None else [self.src]

    def brings(self, file, seen=None):
        """What including file brings in: a list of (library or None, the project files on
        the way, last one first), following every include it makes that reaches a file."""
        if file in self.reach:
            return self.reach[file]
        seen = seen or set()
        if file in seen:
            return []
        seen.add(file)
        found = []
        for kind, target in directives(file):
            if kind is None:
                continue
            reached = self.resolve(file, kind, target, self.roots_of(file))
            if reached is None:
                lib = library_of(target)
                if lib:
                    found.append((lib, target, [file]))
                continue
            found.append((None, None, [reached, file]))
            for lib, name, chain in self.brings(reached, seen):
                found.append((lib, name, chain + [file]))
        self.reach[file] = found
        return found

    def name(self, path):
        rel = inside(path, self.src)
        if rel is not None:
            return rel
        rel = inside(path, self.src.parent)
        return rel if rel is not None else path.as_posix()

    def top(self, path):
        """path from the project's top (src/..., server/...)."""
        rel = inside(path, self.src.parent)
        return rel if rel is not None else path.as_posix()

    def src_faults(self, file):
        rel = inside(file, self.src)
        here = folder_of(rel)
        if here is None:
            return [f"{rel}: its folder has no place in the layers of scripts/check-layers.py"]
        faults = []
        if here != "engine/platform" and PAGE_TEST.search(file.read_text(errors="replace")):
            faults.append(f"{rel}: tests __EMSCRIPTEN__: what differs in a page belongs behind the platform "
                          "interface (engine/platform/platform.hpp)")
        for kind, target in directives(file):
            shown = f'"{target}"' if kind == '"' else f"<{target}>" if kind == "<" else target
            if kind is None:
                faults.append(f"{rel}: includes {shown}, a name made by a macro: the layers cannot be checked")
                continue
            reached = self.resolve(file, kind, target, [self.src])
            if reached is not None:
                there_file = inside(reached, self.src)
                if there_file is None:
                    faults.append(f"{rel}: includes {shown} ({self.name(reached)}), outside src/")
                    continue
            else:
                # Not in the tree: a system header, or a project file by its name alone.
                there_file = os.path.normpath(target) if folder_of(target) else None
                if there_file is None:
                    lib = library_of(target)
                    if lib and here not in LIBRARIES[lib]:
                        faults.append(f"{rel}: includes {shown}: {lib} is included only in {places(LIBRARIES[lib])}")
                    continue
            if (rel, there_file) in ALLOWED:
                continue
            resolved = f" ({there_file})" if there_file != target else ""
            there = folder_of(there_file)
            if there is None:
                faults.append(f"{rel}: includes {shown}{resolved}, from a folder with no place in the layers")
                continue
            if here not in ENGINE and there_file in ENGINE_PRIVATE:
                faults.append(f"{rel}: includes {shown}{resolved}, private to the engine: outside src/engine/ "
                              "only its public headers")
                continue
            if here not in ENGINE and there == "engine/platform" and there_file not in PLATFORM_INTERFACE:
                faults.append(f"{rel}: includes {shown}{resolved}: outside src/engine/, of engine/platform/ "
                              "only the interface (platform.hpp)")
                continue
            if there != here and RANK[there] <= RANK[here]:
                side = "beside" if RANK[there] == RANK[here] else "above"
                faults.append(f"{rel}: includes {shown}{resolved}, from {there}/, which stands {side} {here}/")
                continue
            if here not in ENGINE and reached is not None:
                for lib, name, chain in self.brings(reached):
                    if lib and here not in LIBRARIES[lib] and (there in ENGINE or lib in THROUGH_ANY_HEADER):
                        way = " through " + ", ".join(self.name(p) for p in reversed(chain))
                        why = ("an engine header the game includes must not" if lib not in THROUGH_ANY_HEADER else
                               f"{lib} is included only in {places(LIBRARIES[lib])}")
                        faults.append(f"{rel}: includes {shown}, which brings in <{name}> ({lib}){way}: {why}")
                        break
        return faults

    def server_faults(self, file):
        """rinkora-server shares the per-frame messages' format with the game and nothing else."""
        rel = self.top(file)
        net = self.src / "net"
        rule = "the server includes only src/net/ and its own files"
        faults = []
        for kind, target in directives(file):
            shown = f'"{target}"' if kind == '"' else f"<{target}>" if kind == "<" else target
            if kind is None:
                faults.append(f"{rel}: includes {shown}, a name made by a macro: the layers cannot be checked")
                continue
            reached = self.resolve(file, kind, target, [self.server, self.src])
            if reached is None:
                lib = library_of(target)
                if lib and lib not in SERVER_LIBRARIES:
                    faults.append(f"{rel}: includes {shown}: {lib} has no place in the server")
                elif folder_of(target) and folder_of(target) != "net":
                    faults.append(f'{rel}: includes {shown}: {rule}')
                continue
            if inside(reached, self.server) is not None:
                continue
            if inside(reached, net) is None:
                faults.append(f"{rel}: includes {shown} ({self.top(reached)}): {rule}")
                continue
            for lib, name, chain in self.brings(reached):
                last = chain[0]
                if lib in SERVER_LIBRARIES:
                    continue
                if lib or inside(last, net) is None:
                    what = f"<{name}>" if lib else self.top(last)
                    way = ", ".join(self.top(p) for p in reversed(chain if lib else chain[1:]))
                    faults.append(f"{rel}: includes {shown}, which brings in {what} (through {way}): {rule}")
                    break
        return faults

    def faults(self):
        faults = []
        if self.server.is_dir():
            for file in sorted(self.server.rglob("*")):
                if file.suffix in SOURCES and file.is_file():
                    faults += self.server_faults(file)
        for file in sorted(self.src.rglob("*")):
            if file.suffix in SOURCES and file.is_file():
                faults += self.src_faults(file)
        return faults


def main():
    faults = Tree(sys.argv[1] if len(sys.argv) > 1 else "src").faults()
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
