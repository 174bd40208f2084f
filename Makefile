# The two entry points: `make run` starts the intro, `make test` runs the
# whole suite. Both install what is missing and build first.
JOBS ?= $(shell nproc)
WERROR ?= OFF
CONFIGURE_FLAGS = -DQUARN_WERROR=$(WERROR)

.PHONY: run test deps release asan tsan windows web bench clean

deps:
	@scripts/install-deps.sh

release: deps
	@cmake --preset release $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build --preset release -j $(JOBS)

asan: deps
	@cmake --preset asan $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build --preset asan -j $(JOBS)

# ThreadSanitizer, only for the suites whose code runs threads (the audio
# feeder); cheap enough for every test run.
tsan: deps
	@cmake --preset tsan $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build --preset tsan -j $(JOBS)

# The Windows program, cross-compiled with mingw-w64 against the real SDK.
windows: deps
	@cmake -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CONFIGURE_FLAGS) > /dev/null
	@cmake --build build/windows -j $(JOBS)

# The intro in a web page: build/web/ holds index.html, quarn.js and
# quarn.wasm, to be served by any static file server. Debian's emscripten
# wants Debian's own python3 and node modules first.
WEB_ENV = env PATH=/usr/bin:$$PATH NODE_PATH=/usr/share/nodejs
web: deps
	@$(WEB_ENV) emcmake cmake -B build/emscripten -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(CURDIR)/build/web $(CONFIGURE_FLAGS) > /dev/null
	@$(WEB_ENV) cmake --build build/emscripten -j $(JOBS)

run: release
	@if [ ! -x build/release/app/quarn ]; then \
	  echo "The intro is not built yet: there is nothing to run." >&2; exit 1; fi
	@build/release/app/quarn

test: release asan tsan windows web
	@ctest --preset release
	@ctest --preset asan
	@ctest --preset tsan

bench: release
	@for b in build/release/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
