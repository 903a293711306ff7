# The web build: the same engine and game sources compiled with Emscripten, linked
# against the libraries that web/deps.sh built into RK_WEB_DEPS. Included from the root
# CMakeLists.txt only under Emscripten; the native build never reads this file.
#
# The asset tool cannot run in the browser: RK_WEB_ASSETS names the assets folder of a
# native build (web/build.sh makes one). web/pack.mjs lays out the site from it and the
# linked code: hashed, gzipped files, the assets in packages per scale and stage.

set(RK_WEB_ASSETS "" CACHE PATH "The assets folder made by a native build's assetgen")
if(NOT RK_WEB_ASSETS OR NOT EXISTS "${RK_WEB_ASSETS}")
  message(FATAL_ERROR "RK_WEB_ASSETS must name the assets folder of a native build (web/build.sh sets it)")
endif()

# Every compile and link runs with the environment web/env.sh sets up, so that a plain
# `cmake --build build-web` works too: clang 16 under Debian's emscripten (its clang 14
# lacks C++20 pieces the game uses), and node finding emscripten's JS tools.
set(RK_WEB_ENV env EM_LLVM_ADD_VERSION=16 EM_CLANG_ADD_VERSION=16 NODE_PATH=/usr/share/nodejs)
if(CCACHE_PROGRAM)
  # ccache knows em++ only by its file: tell it which clang really compiles.
  set(CMAKE_C_COMPILER_LAUNCHER ${RK_WEB_ENV} CCACHE_COMPILERCHECK=string:emscripten-3.1.6-clang-16 ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${RK_WEB_ENV} CCACHE_COMPILERCHECK=string:emscripten-3.1.6-clang-16 ${CCACHE_PROGRAM})
else()
  set(CMAKE_C_COMPILER_LAUNCHER ${RK_WEB_ENV})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${RK_WEB_ENV})
endif()
set(CMAKE_CXX_LINKER_LAUNCHER ${RK_WEB_ENV})

find_package(SDL2 REQUIRED CONFIG)
# SDL_image reads PNG through the stb decoder it carries (web/deps.sh), yet its package
# script still asks for libpng: there is none to link.
if(NOT TARGET PNG::PNG)
  add_library(PNG::PNG INTERFACE IMPORTED)
endif()
find_package(SDL2_image REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
find_package(box2d REQUIRED CONFIG)
# libqrencode, in a folder of its own beside the others (web/deps.sh).
set(RK_WEB_QRENCODE "$ENV{RK_WEB_DEPS}/qrencode-4.1.1" CACHE PATH "libqrencode built for the web by web/deps.sh")
find_library(RK_WEB_QRENCODE_LIB qrencode PATHS ${RK_WEB_QRENCODE}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(rk_web_qrencode INTERFACE)
target_include_directories(rk_web_qrencode SYSTEM INTERFACE ${RK_WEB_QRENCODE}/include)
target_link_libraries(rk_web_qrencode INTERFACE ${RK_WEB_QRENCODE_LIB})

# nlohmann's CMake target would add -isystem /usr/include, which pulls the host's C
# headers into the wasm build: give the compiler a folder that holds nlohmann alone.
find_path(RK_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
set(RK_WEB_NLOHMANN ${CMAKE_BINARY_DIR}/nlohmann-only)
file(COPY ${RK_NLOHMANN_DIR}/nlohmann DESTINATION ${RK_WEB_NLOHMANN})
add_library(rk_web_json INTERFACE)
target_include_directories(rk_web_json SYSTEM INTERFACE ${RK_WEB_NLOHMANN})

# The native build is the judge of warnings; another compiler's extra warnings in the
# same code must not stop the web build.
add_compile_options(-Wno-error)

# The game throws (bad scripts, bad files): Emscripten turns exceptions off unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Every byte of the code is downloaded: optimise for size.
add_compile_options(-Oz)
add_link_options(-Oz)

include(${CMAKE_SOURCE_DIR}/cmake/targets.cmake)

target_link_libraries(rk_engine
  PUBLIC rk_web_json
  PRIVATE SDL2::SDL2-static SDL2_image::SDL2_image-static SDL2_ttf::SDL2_ttf-static
          SDL2_mixer::SDL2_mixer-static box2d::box2d)
target_compile_definitions(rk_engine PUBLIC RK_DEFAULT_ASSETS_DIR="/assets")
target_link_libraries(rk_game PRIVATE rk_web_qrencode)

# JS library functions SDL's audio and main-loop code call by name; a literal "$" does
# not survive CMake's link options, so they come from a file.
set(RK_WEB_LIBFUNCS ${CMAKE_SOURCE_DIR}/web/library_funcs.json)
set(RK_WEB_PREJS ${CMAKE_SOURCE_DIR}/web/pre.js)
# The browser's decoder for the big sheets, in a worker (the page has no threads).
set(RK_WEB_PICTURES ${CMAKE_SOURCE_DIR}/web/pictures.js)
# The page's link to the online server and the other player.
set(RK_WEB_ONLINEJS ${CMAKE_SOURCE_DIR}/web/online.js)

set_target_properties(rinkora PROPERTIES SUFFIX ".js")
target_link_options(rinkora PRIVATE
  "SHELL:-s ALLOW_MEMORY_GROWTH=1"
  "SHELL:-s INITIAL_MEMORY=67108864"
  "SHELL:-s ENVIRONMENT=web"
  # web/index.html switches the WebGL extensions on in short tasks while the code comes
  # (here, all at once as the context was made, they lengthened the start's long task).
  "SHELL:-s GL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0"
  "SHELL:-s EXPORTED_FUNCTIONS=_main,_rk_dump,_rk_suspend,_rk_answer,_rk_script,_rk_redo_document,_rk_documents_not_kept"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=ccall,cwrap,FS,UTF8ToString,addRunDependency,removeRunDependency"
  "SHELL:-s DEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${RK_WEB_LIBFUNCS}"
  "SHELL:--pre-js ${RK_WEB_PREJS}"
  "SHELL:--pre-js ${RK_WEB_PICTURES}"
  "SHELL:--pre-js ${RK_WEB_ONLINEJS}")
set_property(TARGET rinkora APPEND PROPERTY LINK_DEPENDS ${RK_WEB_LIBFUNCS} ${RK_WEB_PREJS} ${RK_WEB_PICTURES}
  ${RK_WEB_ONLINEJS})

# The UI font cut to the characters the game's texts use (Latin-1 and typographic
# punctuation): a tenth of the whole font.
find_program(RK_PYFTSUBSET pyftsubset REQUIRED)
set(RK_WEB_FONT ${CMAKE_BINARY_DIR}/ui-font.ttf)
add_custom_command(OUTPUT ${RK_WEB_FONT}
  COMMAND ${RK_PYFTSUBSET} ${RK_WEB_ASSETS}/fonts/default.ttf --unicodes=U+0020-007E,U+00A0-00FF,U+2010-2026
          --layout-features=* --output-file=${RK_WEB_FONT}
  DEPENDS ${RK_WEB_ASSETS}/fonts/default.ttf
  COMMENT "Cutting the UI font for the page"
  VERBATIM)

# The site: index.html, files.json and the hashed files, next to rinkora.js.
find_program(RK_NODE node REQUIRED)
set(RK_WEB_SITE ${CMAKE_BINARY_DIR}/files.json)
file(GLOB_RECURSE RK_WEB_ASSET_FILES CONFIGURE_DEPENDS ${RK_WEB_ASSETS}/*)
add_custom_command(OUTPUT ${RK_WEB_SITE} ${CMAKE_BINARY_DIR}/index.html
  COMMAND ${RK_NODE} ${CMAKE_SOURCE_DIR}/web/pack.mjs --out ${CMAKE_BINARY_DIR}
          --js $<TARGET_FILE:rinkora> --wasm $<TARGET_FILE_DIR:rinkora>/rinkora.wasm
          --assets ${RK_WEB_ASSETS} --page ${CMAKE_SOURCE_DIR}/web/index.html
          --font fonts/default.ttf=${RK_WEB_FONT}
  DEPENDS rinkora ${RK_WEB_FONT} ${CMAKE_SOURCE_DIR}/web/pack.mjs ${CMAKE_SOURCE_DIR}/web/index.html
          ${RK_WEB_ASSET_FILES}
  COMMENT "Laying out the site"
  VERBATIM)
add_custom_target(site ALL DEPENDS ${RK_WEB_SITE})

# The app around the game: manifest, icons, page script and the offline worker, whose
# list of files is this build's files.json (web/site.mjs).
set(RK_WEB_SITE_SOURCES ${CMAKE_SOURCE_DIR}/web/site.mjs ${CMAKE_SOURCE_DIR}/web/sw.js ${CMAKE_SOURCE_DIR}/web/app.js
    ${CMAKE_SOURCE_DIR}/web/app.css ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/sw.js
  COMMAND ${RK_NODE} ${CMAKE_SOURCE_DIR}/web/site.mjs $<TARGET_FILE_DIR:rinkora> ${RK_WEB_ASSETS}
  DEPENDS ${RK_WEB_SITE} ${RK_WEB_SITE_SOURCES}
  VERBATIM)
add_custom_target(rk_web_site ALL DEPENDS ${CMAKE_BINARY_DIR}/sw.js)
add_dependencies(rk_web_site site)

# The online match's replay runs under node in web/ci.sh, reading the recording from the
# disk as the native one does.
set_target_properties(online_replay PROPERTIES SUFFIX ".js")
# Synchronous start: this emscripten would fetch() the .wasm, which node cannot for a path.
target_link_options(online_replay PRIVATE "SHELL:-s ENVIRONMENT=node" "SHELL:-s NODERAWFS=1" "SHELL:-s EXIT_RUNTIME=1"
  "SHELL:-s WASM_ASYNC_COMPILATION=0")
