# The two commands: `make play` and `make test`. Both install what is missing first.
BUILD      ?= build
BUILD_SAN  ?= build-asan
BUILD_FUZZ ?= build-fuzz
# How long `make fuzz` runs each target.
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Warnings stop the build here (CI turns it on); a user's build never fails on one.
WERROR     ?= OFF

.PHONY: play test layers quick-test sanitize-test format-check tidy web web-test build deps bench bench-web bench-online fuzz clean screens serve bench-server bench-hostile

deps:
	@scripts/install-deps.sh

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRK_WERROR=$(WERROR) $(CMAKE_ARGS)

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# With no display the game says how to run it instead (exit status 3): no failure of make's.
play: deps $(BUILD)/Makefile
	cmake --build $(BUILD) --target rinkora -j $(JOBS)
	@./$(BUILD)/rinkora; st=$$?; [ $$st -eq 3 ] || exit $$st

# The layer rule, before anything is built: the checker's own planted cases, then the
# check of src/ and server/ (docs/architecture.md, "Layers").
layers: deps
	python3 tests/layers/check_layers_test.py
	scripts/check-layers.py src

quick-test: layers
	$(MAKE) build
	cd $(BUILD) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# The same tests built by clang with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang's also catches a float too large for the integer it is converted to). The
# plain build is GCC's: between them, both compilers build and pass.
sanitize-test: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DRK_SANITIZE=ON -DRK_BUILD_BENCH=OFF \
	  -DRK_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The WebAssembly build, played in headless Chromium with two fingers (docs/web.md).
web:
	web/build.sh

web-test:
	web/ci.sh

# The web version and rinkora-server, serving it and the online rooms on this machine only.
SERVE_ARGS ?=
serve: deps $(BUILD)/Makefile
	web/build.sh
	cmake --build $(BUILD) --target rinkora-server -j $(JOBS)
	./$(BUILD)/rinkora-server --web build-web --bind 127.0.0.1 --port 8080 $(SERVE_ARGS)

# Every C++ file in the house style (.clang-format).
format-check: deps
	@scripts/format-check.sh

# The static checks of .clang-tidy over the engine and the game (slow: not part of test).
tidy: $(BUILD)/Makefile
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) -extra-arg=-Wno-unknown-warning-option '$(CURDIR)/(src|tests|bench)/'

test: layers format-check quick-test sanitize-test web-test

# Each fuzz target for FUZZ_SECONDS from the seed corpus in fuzz/corpus (docs in fuzz/).
fuzz: deps
	scripts/fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS) $(JOBS)

# Every screen at the five content areas on one contact sheet: $(BUILD)/screens/contact_sheet.png
screens: build
	scripts/screens.sh $(BUILD) $(BUILD)/screens

bench: build
	./$(BUILD)/bench_engine

# The page on a phone with the CPU slowed 4x, in headless Chromium (web/bench.mjs; not in CI).
bench-web:
	web/bench.sh

# How many rooms one core of rinkora-server holds at 120 messages/s each, relay p99 <= 10 ms;
# then two processes and Redis, as bench-online's capacity run.
bench-server: build
	./$(BUILD)/rinkora-server-load --server $(BUILD)/rinkora-server --sweep
	bench/server_keys.sh $(BUILD)

# Loopback only: redis-server and two servers under 10,000 connection attempts, 1,000 half-open
# connections, 1 MiB frames, random bytes, replayed tokens and a flood while two honest
# players play (not in CI).
bench-hostile: build
	python3 bench/hostile.py $(BUILD)

# Two bots play online between two network namespaces with delay and loss (root; not in CI).
bench-online: build
	bench/online.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
