# The two entry points: `make run` starts the intro, `make test` runs the
# whole suite. Both install what is missing and build first; `make run`
# only what the intro needs (options for it: make run ARGS="--window").
JOBS ?= $(shell nproc)
WERROR ?= OFF
CONFIGURE_FLAGS = -DQUARN_WERROR=$(WERROR)

ARGS ?=

.PHONY: run test deps run-deps release intro asan tsan windows web dist bench fuzz clean

deps:
	@scripts/install-deps.sh test

run-deps:
	@scripts/install-deps.sh run

release: deps
	@cmake --preset release $(CONFIGURE_FLAGS) -DQUARN_TOOLS=ON -DQUARN_TESTS=ON -DQUARN_BENCH=ON > /dev/null
	@cmake --build --preset release -j $(JOBS)

# The intro alone; a tree configured for it first gets neither the tools nor
# the tests and benchmarks, whose packages `make run` does not install.
intro: run-deps
	@if [ -f build/release/CMakeCache.txt ]; then \
	  cmake --preset release $(CONFIGURE_FLAGS) > /dev/null; else \
	  cmake --preset release $(CONFIGURE_FLAGS) -DQUARN_TOOLS=OFF -DQUARN_TESTS=OFF -DQUARN_BENCH=OFF > /dev/null; fi
	@cmake --build --preset release -j $(JOBS) --target quarn

asan: deps
	@cmake --preset asan $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build --preset asan -j $(JOBS)

# ThreadSanitizer (QUARN_SANITIZER=thread): builds and runs only the suites
# labelled `threads` (the wave-out driver's feeder, the layer's threads and
# wave-out queue, the headless and SDL hosts); cheap enough for every test run.
tsan: deps
	@cmake --preset tsan $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build --preset tsan -j $(JOBS)

# The Windows program, cross-compiled with mingw-w64 against the real SDK:
# 32-bit (x86, the one that ships) and 64-bit (x64).
# A folder configured with the pthreads compilers (before the win32 thread
# model's) is made afresh: CMake keeps the compiler it first found.
windows: deps
	@for b in x86 x64; do \
	  if grep -qs -- 'g++-posix' build/windows/$$b/CMakeCache.txt; then rm -rf build/windows/$$b; fi; \
	done
	@cmake -B build/windows/x86 -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build build/windows/x86 -j $(JOBS)
	@cmake -B build/windows/x64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build build/windows/x64 -j $(JOBS)

# The intro in a web page, in build/web/: zorvan1999.html, one file that
# opens from disk, and index.html with quarn.wasm and preview.png
# for a static file server. The page's still comes from the host's
# quarn-tool, built first. Debian's emscripten wants Debian's own python3
# and node modules first.
WEB_ENV = env PATH=/usr/bin:$$PATH NODE_PATH=/usr/share/nodejs
WEB_TOOL = $(CURDIR)/build/release/tools/quarn-tool
web: deps
	@cmake --preset release $(CONFIGURE_FLAGS) -DQUARN_TOOLS=ON -DQUARN_TESTS=ON -DQUARN_BENCH=ON > /dev/null
	@cmake --build --preset release -j $(JOBS) --target quarn-tool
	@$(WEB_ENV) emcmake cmake -B build/emscripten -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(CURDIR)/build/web -DQUARN_WEB_TOOL=$(WEB_TOOL) \
	  $(CONFIGURE_FLAGS) > /dev/null
	@$(WEB_ENV) cmake --build build/emscripten -j $(JOBS)

run: intro
	@if [ ! -x build/release/app/quarn ]; then \
	  echo "The intro is not built yet: there is nothing to run." >&2; exit 1; fi
	@build/release/app/quarn $(ARGS)

# The releases in dist/, all of one version: quarn_VERSION_amd64.deb and
# quarn-tools_VERSION_amd64.deb (CPack, from the release build),
# quarn-VERSION-windows.zip, quarn-VERSION-web.zip and SHA256SUMS.
dist: release windows web
	@scripts/make-dist.sh

test: release asan tsan windows web dist
	@ctest --preset release
	@ctest --preset asan
	@ctest --preset tsan

# libFuzzer over every decoder of outside bytes, SECONDS seconds each (clang).
SECONDS ?= 60
fuzz: deps
	@cmake --preset fuzz > /dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target fuzz_targets
	@scripts/fuzz.sh $(SECONDS)

bench: release
	@for b in build/release/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done
	@bench/effects/warp_instructions.sh build/release/bench/effects/effects_bench
	@bench/audio/render_cores.sh build/release/tools/quarn-tool
	@bench/capture/capture_speed.sh build/release/tools/quarn-tool
	@bench/capture/share_speed.sh build/release/tools/quarn-tool
	@python3 bench/web/page_speed.py build/web

clean:
	rm -rf build
