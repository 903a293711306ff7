# The two commands: `make play` and `make test`. Both install what is missing first.
BUILD      ?= build
BUILD_SAN  ?= build-asan
BUILD_FUZZ ?= build-fuzz
# How long `make fuzz` runs each target.
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: play test quick-test sanitize-test web web-test build deps bench fuzz clean screens

deps:
	@scripts/install-deps.sh

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

play: deps $(BUILD)/Makefile
	cmake --build $(BUILD) --target rinkora -j $(JOBS)
	./$(BUILD)/rinkora

quick-test: build
	scripts/check-layers.py src
	cd $(BUILD) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-test: deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DRK_SANITIZE=ON -DRK_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The WebAssembly build, played in headless Chromium with two fingers (docs/web.md).
web:
	web/build.sh

web-test:
	web/ci.sh

test: quick-test sanitize-test web-test

# Each fuzz target for FUZZ_SECONDS from the seed corpus in fuzz/corpus (docs in fuzz/).
fuzz: deps
	scripts/fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS) $(JOBS)

# Every screen at the five content areas on one contact sheet: $(BUILD)/screens/contact_sheet.png
screens: build
	scripts/screens.sh $(BUILD) $(BUILD)/screens

bench: build
	./$(BUILD)/bench_engine

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
