# The two entry points: `make run` starts the intro, `make test` runs the
# whole suite. Both install what is missing and build first.
JOBS ?= $(shell nproc)
WERROR ?= OFF
CONFIGURE_FLAGS = -DQUARN_WERROR=$(WERROR)

.PHONY: run test deps release asan tsan windows bench fuzz clean

deps:
	@scripts/install-deps.sh

release: deps
	@cmake --preset release $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build --preset release -j $(JOBS)

asan: deps
	@cmake --preset asan $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build --preset asan -j $(JOBS)

# ThreadSanitizer (QUARN_SANITIZER=thread): builds and runs only the suites
# labelled `threads` (the wave-out driver's feeder, the layer's threads and
# wave-out queue, the headless and SDL hosts); cheap enough for every test run.
tsan: deps
	@cmake --preset tsan $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build --preset tsan -j $(JOBS)

# The Windows program, cross-compiled with mingw-w64 against the real SDK.
windows: deps
	@cmake -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build build/windows -j $(JOBS)

run: release
	@if [ ! -x build/release/app/quarn ]; then \
	  echo "The intro is not built yet: there is nothing to run." >&2; exit 1; fi
	@build/release/app/quarn

test: release asan tsan windows
	@ctest --preset release
	@ctest --preset asan
	@ctest --preset tsan

# libFuzzer over every decoder of outside bytes, SECONDS seconds each (clang).
SECONDS ?= 60
fuzz: deps
	@cmake --preset fuzz > /dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/fuzz.sh $(SECONDS)

bench: release
	@for b in build/release/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
