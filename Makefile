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
	release-build test-release test-asan test-fuzz test-page \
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

# Before pushing, as CI does: every test, also under ASan + UBSan, the fuzzers and the page. The
# release, ASan and fuzz stages run side by side, so that one's waits (windows in real time, a
# last long test) leave the cores to another's build, and the page's comes last; each prints its
# output when it ends. At the end, how long each stage took and the slowest tests.
TIMES := build-times
test: deps
	@rm -rf $(TIMES) && mkdir -p $(TIMES) && date +%s > $(TIMES)/start
	@$(MAKE) --no-print-directory -O -j 4 test-release test-asan test-fuzz test-page
	@./scripts/test-times.sh $(TIMES) $(BUILD) $(ASAN_BUILD)

# A stage's recipe starts with $(started) and ends with $(call took,NAME).
started = @date +%s > $(TIMES)/$@.start
took = @echo "$(1) $$(( $$(date +%s) - $$(cat $(TIMES)/$@.start) ))" >> $(TIMES)/stages

release-build:
	$(started)
	$(strict_build)
	$(call took,the release build)

test-release: release-build
	$(started)
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)
	$(call took,the release build's tests)

test-asan:
	$(started)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMANAFALL_SANITIZE=ON \
		-DMANAFALL_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(TEST_JOBS)
	$(call took,the ASan + UBSan build and its tests)

test-fuzz:
	$(started)
	./scripts/fuzz.sh $(TEST_FUZZ_SECONDS) $(JOBS)
	$(call took,the fuzzers' build and $(TEST_FUZZ_SECONDS) s of each)

# After the release build, whose data files and tools the page takes, and after the ASan and fuzz
# stages: the browser tests run the game in real time, and on two cores a build beside them
# starves the pages they wait for.
test-page: release-build test-asan test-fuzz
	$(started)
	$(MAKE) --no-print-directory browser-test
	$(call took,the page's build and its browser tests)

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

# The page in headless Chromium; screenshots go to $(WEB_BUILD)/shots/. Three test files run side
# by side (each has its own server and browser): they mostly wait for the game's real time, and
# more browsers at once would crowd the recording tests, which time every picture.
BROWSER_JOBS ?= 3
browser-test: web
	@./scripts/install-deps.sh browser
	./scripts/install-browser-test.sh
	node --test --test-concurrency=$(BROWSER_JOBS) tests/browser/*.test.mjs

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
# packages are built with; $(call deb_flags,ARCH,CXXFLAGS) gives them for architecture ARCH.
deb_flags = $$(DEB_HOST_ARCH=$(1) DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(2))
# The package for one architecture: in the build folder $(1), for the Debian architecture $(2),
# with CMake's options $(3) (a cross build's toolchain file).
define deb_package
cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=Release -DMANAFALL_TESTS=OFF \
	-DMANAFALL_BENCH=OFF -DMANAFALL_DEB=ON -DCMAKE_INSTALL_PREFIX=/usr \
	-DCMAKE_INSTALL_BINDIR=games $(3) \
	-DCMAKE_CXX_FLAGS="$(call deb_flags,$(2),CPPFLAGS) $(call deb_flags,$(2),CXXFLAGS)" \
	-DCMAKE_EXE_LINKER_FLAGS="$(call deb_flags,$(2),LDFLAGS)"
cmake --build $(1) -j $(JOBS)
cd $(1) && cpack -G DEB
endef
deb:
	@./scripts/install-deps.sh deb
	$(call deb_package,$(DEB_BUILD),$$(dpkg --print-architecture))

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD) $(INSTALL_BUILD) $(DEB_BUILD) build-fuzz $(TIMES)

# The static MinGW-w64 libraries that the Windows build links, from Debian's sources, into
# build-windows/libs/: built once, then kept (scripts/windows-libs.sh says when they are rebuilt).
.PHONY: windows-libs windows windows-test
windows-libs:
	@./scripts/install-deps.sh windows
	./scripts/windows-libs.sh $(JOBS)

# Debian's own arm64 packages of the libraries the 64-bit ARM build links, unpacked into
# build-arm64/sysroot/ through an apt set-up of the build's own: made once, then kept
# (scripts/arm64-sysroot.sh says when it is made again); the system's apt and dpkg are only read.
.PHONY: arm64-sysroot deb-arm64
arm64-sysroot:
	@./scripts/install-deps.sh arm64
	./scripts/arm64-sysroot.sh

# The Debian package of make deb for 64-bit ARM, manafall_<version>_arm64.deb in
# $(ARM64_DEB_BUILD)/: cross-built against that sysroot, the data files and icons made by the
# build's own arm64 tools under qemu, its dependencies Debian's arm64 libraries.
ARM64_DEB_BUILD ?= build-deb-arm64
deb-arm64: arm64-sysroot
	$(call deb_package,$(ARM64_DEB_BUILD),arm64,-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake)

# The Windows release, cross-built in build-windows/build/ for release (tests off):
# build-windows/manafall-VERSION-windows-x64.zip and its installer, ...-setup.exe.
WINDOWS_BUILD := build-windows/build
# project(VERSION) of CMakeLists.txt, the third word of its line.
WINDOWS_VERSION = $(word 3,$(shell grep -m1 "^project" CMakeLists.txt))
WINDOWS_RELEASE = build-windows/manafall-$(WINDOWS_VERSION)-windows-x64
windows: windows-libs
	[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || cmake -S . -B $(WINDOWS_BUILD) \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
		-DMANAFALL_TESTS=OFF -DMANAFALL_BENCH=OFF -DMANAFALL_RELEASE_DIR=$(CURDIR)/build-windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@echo "manafall: built $(WINDOWS_RELEASE).zip and $(WINDOWS_RELEASE)-setup.exe"

# The installer under Wine: installed silently, the installed game's snapshot against the Linux
# build's, uninstalled without a trace.
windows-test: windows
	$(native_build)
	./scripts/windows-install-test.sh $(WINDOWS_RELEASE)-setup.exe $(WINDOWS_RELEASE).zip \
		$(BUILD)/manafall
