# The engine, the game and the program, for the native and the web build alike. Each
# build then adds its own libraries and settings to these targets. The game's sources are
# the same in both: what differs is the platform's.

# The engine core, and the platform under it: an SDL window on the desktop, the page in
# a browser, headless on either. The build picks which, by these lists.
file(GLOB RK_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/engine/*.cpp)
set(RK_PLATFORM_SOURCES blit.cpp headless.cpp image_cells.cpp mixer.cpp mp3_gapless.cpp renderer.cpp
  renderer_cells.cpp renderer_copy.cpp renderer_decode.cpp renderer_layers.cpp renderer_page.cpp renderer_text.cpp
  renderer_turn.cpp sdl_platform.cpp window.cpp)
if(EMSCRIPTEN)
  list(APPEND RK_PLATFORM_SOURCES browser.cpp)
else()
  list(APPEND RK_PLATFORM_SOURCES native.cpp native_net.cpp ws_link.cpp)
endif()
list(TRANSFORM RK_PLATFORM_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/engine/platform/)
list(APPEND RK_ENGINE_SOURCES ${RK_PLATFORM_SOURCES})
add_library(rk_engine STATIC ${RK_ENGINE_SOURCES})
target_include_directories(rk_engine PUBLIC ${CMAKE_SOURCE_DIR}/src)

# The game: shell, match, screens, game, records, services, ads, api, net.
file(GLOB_RECURSE RK_GAME_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/shell/*.cpp ${CMAKE_SOURCE_DIR}/src/match/*.cpp ${CMAKE_SOURCE_DIR}/src/screens/*.cpp
  ${CMAKE_SOURCE_DIR}/src/game/*.cpp ${CMAKE_SOURCE_DIR}/src/records/*.cpp ${CMAKE_SOURCE_DIR}/src/services/*.cpp
  ${CMAKE_SOURCE_DIR}/src/ads/*.cpp ${CMAKE_SOURCE_DIR}/src/api/*.cpp ${CMAKE_SOURCE_DIR}/src/net/*.cpp)
list(REMOVE_ITEM RK_GAME_SOURCES ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
add_library(rk_game STATIC ${RK_GAME_SOURCES})
target_link_libraries(rk_game PUBLIC rk_engine)

add_executable(rinkora ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
target_link_libraries(rinkora PRIVATE rk_game)

# The online match's replay, whose checksums every build must agree on (tests/net).
add_executable(online_replay ${CMAKE_SOURCE_DIR}/tools/online_replay/main.cpp)
target_link_libraries(online_replay PRIVATE rk_game)
