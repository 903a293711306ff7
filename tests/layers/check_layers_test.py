#!/usr/bin/env python3
"""scripts/check-layers.py against a small tree of its own: the clean tree passes, and each
planted include against the layers is refused, alone, with the message that names it.
Usage: check_layers_test.py [CHECKER]  (default: the project's)"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "scripts/check-layers.py")

# A tree that keeps every rule, using each allowed kind of include once.
CLEAN = {
    "src/engine/platform/platform.hpp": "#pragma once\n#include <string>\n",
    "src/engine/platform/renderer.hpp": '#pragma once\n#include <SDL.h>\n#include "platform.hpp"\n',
    "src/engine/platform/window.cpp": ('#include <SDL2/SDL_syswm.h>\n#include <SDL_mixer.h>\n#ifdef __EMSCRIPTEN__\n'
                                       '#include <emscripten.h>\n#endif\n#include "./renderer.hpp"\n'),
    "src/engine/node.hpp": '#pragma once\n#include "engine/runtime.hpp"\n',
    "src/engine/runtime.hpp": '#pragma once\n#include "engine/platform/platform.hpp"\n',
    "src/engine/physics.cpp": '#include <box2d/box2d.h>\n#include "node.hpp"\n#include "platform/renderer.hpp"\n',
    "src/api/settings.hpp": "#pragma once\n#include <nlohmann/json_fwd.hpp>\n",
    "src/api/settings.cpp": '#include "settings.hpp"\n#include <nlohmann/json.hpp>\n',
    "src/engine/json_text.hpp": "#pragma once\n#include <nlohmann/json.hpp>\n",
    "src/net/wire.hpp": "#pragma once\n#include <cstdint>\n",
    "src/net/session.hpp": '#pragma once\n#include "wire.hpp"\n#include "engine/runtime.hpp"\n',
    "src/records/tables.hpp": '#pragma once\n#include "api/settings.hpp"\n',
    "src/records/tables.cpp": ('#include "tables.hpp"\n#include "../engine/runtime.hpp"\n'
                               '#include "engine/json_text.hpp"\n'),
    "src/records/table_store.hpp": "#pragma once\n#include <nlohmann/json.hpp>\n",
    "src/ads/house.cpp": '#include "records/table_store.hpp"\n',
    "src/screens/menu.hpp": '#pragma once\n#include "engine/runtime.hpp"\n',
    "src/match/rules.hpp": "#pragma once\n",
    "src/match/match_scene.cpp": ('#include "match/rules.hpp"\n#include "./rules.hpp"\n#include "../records/tables.hpp"\n'
                                  "#include <engine/runtime.hpp>\n  #  include \"net/session.hpp\"\n"
                                  '// #include "screens/menu.hpp" (a comment)\n'),
    "src/shell/main.cpp": '#include "match/rules.hpp"\n#include "screens/menu.hpp"\n',
    "server/rooms.hpp": '#pragma once\n#include "net/wire.hpp"\n',
    "server/main.cpp": ('#include "rooms.hpp"\n#include <libwebsockets.h>\n#include "../src/net/wire.hpp"\n'
                        "#include <nlohmann/json.hpp>\n"),
}

# name: (files added to the clean tree, what the one refusal must say)
PLANTED = {
    "an include upward": ({"src/records/bad.cpp": '#include "match/rules.hpp"\n'},
                          'records/bad.cpp: includes "match/rules.hpp", from match/, which stands above records/'),
    "an include beside": ({"src/match/bad.cpp": '#include "screens/menu.hpp"\n'},
                          "from screens/, which stands beside match/"),
    "the server including the engine": ({"server/bad.cpp": '#include "engine/runtime.hpp"\n'},
                                        'server/bad.cpp: includes "engine/runtime.hpp" (src/engine/runtime.hpp): '
                                        "the server includes only src/net/"),
    "a relative include upward": ({"src/records/bad.cpp": '#include "../match/rules.hpp"\n'},
                                  'records/bad.cpp: includes "../match/rules.hpp" (match/rules.hpp), from match/, '
                                  "which stands above records/"),
    "a relative include beside, from its own folder": ({"src/screens/bad.cpp": '#include "./../match/rules.hpp"\n'},
                                                       "(match/rules.hpp), from match/, which stands beside screens/"),
    "Box2D in game code": ({"src/match/bad.cpp": "#include <box2d/box2d.h>\n"},
                           "match/bad.cpp: includes <box2d/box2d.h>: Box2D is included only in src/engine/"),
    "SDL in game code": ({"src/screens/bad.cpp": "#include <SDL.h>\n"},
                         "screens/bad.cpp: includes <SDL.h>: SDL is included only in src/engine/"),
    "SDL_mixer in game code": ({"src/game/bad.cpp": "#include <SDL_mixer.h>\n"},
                               "game/bad.cpp: includes <SDL_mixer.h>: SDL is included only"),
    "SDL2/ in game code": ({"src/records/bad.hpp": "#include <SDL2/SDL_image.h>\n"},
                           "records/bad.hpp: includes <SDL2/SDL_image.h>: SDL is included only"),
    "SDL quoted in game code": ({"src/ads/bad.cpp": '#include "SDL_ttf.h"\n'},
                                'ads/bad.cpp: includes "SDL_ttf.h": SDL is included only'),
    "Emscripten in game code": ({"src/services/bad.cpp": "#include <emscripten/emscripten.h>\n"},
                                "services/bad.cpp: includes <emscripten/emscripten.h>: Emscripten is included only "
                                "in src/engine/platform/"),
    "Emscripten in the engine core": ({"src/engine/bad.cpp": "#include <emscripten.h>\n"},
                                      "engine/bad.cpp: includes <emscripten.h>: Emscripten is included only"),
    "engine/node.hpp from game code": ({"src/match/bad.cpp": '#include "engine/node.hpp"\n'},
                                       'match/bad.cpp: includes "engine/node.hpp", private to the engine'),
    "engine/node.hpp by angle brackets": ({"src/screens/bad.cpp": "#include <engine/node.hpp>\n"},
                                          "screens/bad.cpp: includes <engine/node.hpp>, private to the engine"),
    "engine/platform/renderer.hpp from game code": (
        {"src/screens/bad.cpp": '#include "engine/platform/renderer.hpp"\n'},
        'screens/bad.cpp: includes "engine/platform/renderer.hpp": outside src/engine/, of engine/platform/ only '
        "the interface"),
    "a platform header, relatively": ({"src/records/bad.cpp": '#include "../engine/platform/renderer.hpp"\n'},
                                      "(engine/platform/renderer.hpp): outside src/engine/, of engine/platform/"),
    "an engine header that brings SDL": (
        {"src/engine/leaky.hpp": '#pragma once\n#include "engine/platform/renderer.hpp"\n',
         "src/match/bad.cpp": '#include "engine/leaky.hpp"\n'},
        'match/bad.cpp: includes "engine/leaky.hpp", which brings in <SDL.h> (SDL) through engine/leaky.hpp, '
        "engine/platform/renderer.hpp"),
    "the platform including the core": ({"src/engine/platform/bad.cpp": '#include "engine/runtime.hpp"\n'},
                                        "from engine/, which stands above engine/platform/"),
    "an include outside src": ({"src/records/bad.cpp": '#include "../../server/rooms.hpp"\n'},
                               'records/bad.cpp: includes "../../server/rooms.hpp" (server/rooms.hpp), outside src/'),
    "an include by macro": ({"src/match/bad.cpp": "#define WHICH <SDL.h>\n#include WHICH\n"},
                            "match/bad.cpp: includes WHICH, a name made by a macro"),
    "a page's own code in game code": ({"src/records/bad.cpp": "#ifndef __EMSCRIPTEN__\nint x;\n#endif\n"},
                                       "records/bad.cpp: tests __EMSCRIPTEN__: what differs in a page belongs behind"),
    "a page's own code in the engine core": ({"src/engine/bad.cpp": "#if defined(__EMSCRIPTEN__)\n#endif\n"},
                                             "engine/bad.cpp: tests __EMSCRIPTEN__"),
    "a folder with no layer": ({"src/misc/bad.cpp": "\n"}, "misc/bad.cpp: its folder has no place in the layers"),
    "the server including the engine relatively": (
        {"server/bad.cpp": '#include "../src/engine/runtime.hpp"\n'},
        'server/bad.cpp: includes "../src/engine/runtime.hpp" (src/engine/runtime.hpp): the server includes only'),
    "the server reaching the engine through src/net": (
        {"server/bad.cpp": '#include "net/session.hpp"\n'},
        'server/bad.cpp: includes "net/session.hpp", which brings in src/engine/runtime.hpp (through '
        "src/net/session.hpp): the server includes only"),
    "the server including Box2D": ({"server/bad.cpp": "#include <box2d/box2d.h>\n"},
                                   "server/bad.cpp: includes <box2d/box2d.h>: Box2D has no place in the server"),
    "the JSON header in a scene": ({"src/screens/bad.cpp": "#include <nlohmann/json.hpp>\n"},
                                   "screens/bad.cpp: includes <nlohmann/json.hpp>: JSON is included only in src/engine/"),
    "the JSON header through a saved tables' header": (
        {"src/match/bad.cpp": '#include "records/table_store.hpp"\n'},
        'match/bad.cpp: includes "records/table_store.hpp", which brings in <nlohmann/json.hpp> (JSON) through '
        "records/table_store.hpp: JSON is included only in"),
    "the JSON header through an engine header": (
        {"src/net/bad.hpp": '#pragma once\n#include "engine/json_text.hpp"\n'},
        'net/bad.hpp: includes "engine/json_text.hpp", which brings in <nlohmann/json.hpp> (JSON)'),
}


def check(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in {**CLEAN, **files}.items():
            path = pathlib.Path(root, rel)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        run = subprocess.run([sys.executable, str(CHECKER), str(pathlib.Path(root, "src"))], capture_output=True,
                             text=True, timeout=60)
        return run.returncode, [line for line in run.stderr.splitlines() if not line.startswith("check-layers:")]


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_the_layers_passes(self):
        self.assertEqual(check({}), (0, []))

    def test_each_planted_include_is_refused_alone_with_its_own_message(self):
        for name, (files, message) in PLANTED.items():
            with self.subTest(name):
                code, faults = check(files)
                self.assertEqual(code, 1, f"{name}: not refused")
                self.assertEqual(len(faults), 1, f"{name}: {faults}")
                self.assertIn(message, faults[0])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
