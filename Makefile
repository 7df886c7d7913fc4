# The commands a new player or developer needs: `make play`, `make check` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
WEB_BUILD := build-web
PORT ?= 8000
# make check and make test build with every warning an error; WERROR=OFF lets a compiler that
# warns where this one does not build anyway.
WERROR ?= ON
# The test labels that make check leaves to make test: windows in real time, long runs.
SLOW_TESTS := window|soak
# Tests at a time: a few more than cores, since the window tests mostly wait in real time.
TEST_JOBS ?= $(shell expr $(JOBS) + 4)
# New build folders are made for Ninja, which keeps every core busy to the end of a build;
# folders made before keep their generator.
export CMAKE_GENERATOR ?= Ninja
# Debian's emscripten finds its JavaScript tools (acorn) only through NODE_PATH.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: all play check test build deps clean install uninstall deb web serve browser-test fuzz \
	bench-page

# Plain `make`: the game and its data tool in build/, with only the packages they need.
all:
	@./scripts/install-deps.sh play
	$(native_build)
	@echo "manafall: built $(BUILD)/manafall (make play starts it)"

deps:
	@./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The native build that plain make and make web need: the game, its data tool and data files. A
# build/ that make check or make test set up keeps its tests; a new one is made without them.
define native_build
[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DMANAFALL_TESTS=OFF -DMANAFALL_BENCH=OFF
cmake --build $(BUILD) -j $(JOBS)
endef

# Only the game and its data tool, with only the packages they need. It shares build/ with make
# check, which turns the tests back on: switching adds or drops only the test targets, so the
# game is not built twice. The game's own end (status 0, or 1 when it says why) is no make error.
play:
	@./scripts/install-deps.sh play
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANAFALL_TESTS=OFF -DMANAFALL_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ./manafall $(ARGS); s=$$?; [ $$s -le 1 ] || exit $$s

# The release build with the tests, warnings as errors, the layout of the sources, and the
# page's JavaScript parsed; the tests are named since make play may have turned them off in the
# same folder.
define strict_build
cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANAFALL_WERROR=$(WERROR) \
	-DMANAFALL_TESTS=ON -DMANAFALL_BENCH=ON
cmake --build $(BUILD) -j $(JOBS)
node scripts/check-scripts.mjs
./scripts/check-format.sh
endef

# While changing code: the build and the fast tests, with only the packages they need.
check:
	@./scripts/install-deps.sh check
	$(strict_build)
	$(page_build)
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) -LE '$(SLOW_TESTS)'

# The page built by emscripten where it is installed, since the libraries the page is made of
# meet another C library there; without it make check says that only the native compiler saw
# the page's code.
define page_build
@if command -v emcc >/dev/null 2>&1; then \
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null && \
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS); \
else \
	echo "manafall: no emcc here, so the page's code was compiled natively only" \
		"(scripts/install-deps.sh web installs emscripten)"; \
fi
endef

# Before pushing, as CI does: every test, also under ASan + UBSan, the fuzzers and the page.
test: deps
	$(strict_build)
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMANAFALL_SANITIZE=ON \
		-DMANAFALL_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(TEST_JOBS)
	./scripts/fuzz.sh $(TEST_FUZZ_SECONDS) $(JOBS)
	$(MAKE) browser-test

# Every fuzz target for FUZZ_SECONDS each, JOBS at a time (findings in build-fuzz/findings/);
# `make test` runs them briefly.
FUZZ_SECONDS ?= 600
TEST_FUZZ_SECONDS ?= 10
fuzz: deps
	./scripts/fuzz.sh $(FUZZ_SECONDS) $(JOBS)

# The page: the game compiled to WebAssembly, with the data files the native build packs; only
# the packages those two builds need.
web:
	@./scripts/install-deps.sh web
	$(native_build)
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

serve: web
	node tests/browser/serve.mjs $(WEB_BUILD) $(PORT)

# The page in headless Chromium; screenshots go to $(WEB_BUILD)/shots/.
browser-test: web
	@./scripts/install-deps.sh browser
	./scripts/install-browser-test.sh
	node --test tests/browser/*.test.mjs

# The page's first visit in headless Chromium, beside a plain canvas page: requests, bytes on the
# wire and the time to the first picture, cold and offline (BENCH_RUNS visits each). A
# measurement, not a test.
BENCH_RUNS ?= 9
bench-page: web
	@./scripts/install-deps.sh browser
	./scripts/install-browser-test.sh
	node bench/page_first_visit.mjs $(BENCH_RUNS)

# The game, its data tool and data files, the desktop entry, icons, metainfo, man pages and
# a sample config under PREFIX, built for release (in its own folder, tests off) and stripped;
# DESTDIR, when set, is put before every installed path (for packaging).
PREFIX ?= /usr/local
INSTALL_BUILD ?= build-release
install:
	@./scripts/install-deps.sh play
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DMANAFALL_TESTS=OFF \
		-DMANAFALL_BENCH=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(INSTALL_BUILD) --prefix $(PREFIX) --strip

# Removes the files that the last make install put, as CMake listed them (without DESTDIR: give
# the same one), and says how many; the folders it made stay, since others may share them.
uninstall:
	@DESTDIR=$(DESTDIR) ./scripts/uninstall.sh $(INSTALL_BUILD)/install_manifest.txt

# manafall_<version>_<arch>.deb in $(DEB_BUILD)/: the release build (tests off), laid out as
# Debian has games (binaries in /usr/games), stripped, its dependencies found by dpkg-shlibdeps.
DEB_BUILD ?= build-deb
# Debian's hardening flags (fortified calls, read-only relocations bound at start), as its own
# packages are built with.
DEB_BUILDFLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb:
	@./scripts/install-deps.sh deb
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DMANAFALL_TESTS=OFF \
		-DMANAFALL_BENCH=OFF -DMANAFALL_DEB=ON -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_INSTALL_BINDIR=games \
		-DCMAKE_CXX_FLAGS="$$($(DEB_BUILDFLAGS) CPPFLAGS) $$($(DEB_BUILDFLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_BUILDFLAGS) LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD) $(INSTALL_BUILD) $(DEB_BUILD) build-fuzz

# The static MinGW-w64 libraries that the Windows build links, from Debian's sources, into
# build-windows/libs/: built once, then kept (scripts/windows-libs.sh says when they are rebuilt).
.PHONY: windows-libs
windows-libs:
	@./scripts/install-deps.sh windows
	./scripts/windows-libs.sh $(JOBS)
