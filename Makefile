# Thin front over CMake. `make demo` and `make test` are the set-up.
BUILD      ?= build
TEST_BUILD ?= build/test
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test unit demo dos web bench bench-web bench-dos bench-formats fuzz clean

all: build

build:
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINVEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The whole suite three times, warnings as errors each time: with the
# sanitizers; as a packager builds (optimised, hardened and fortified, where
# other faults show); and with clang.
RELEASE_BUILD ?= build/test-release
CLANG_BUILD   ?= build/test-clang
CLANG_CXX     ?= clang++-14
# Debian's dpkg-buildflags; CMake's Release adds -O3 after them.
PACKAGER_FLAGS := -g -O2 -fstack-protector-strong -Wformat -Werror=format-security \
    -Wdate-time -D_FORTIFY_SOURCE=2
# The npm packages of the DOS tests (DOSBox-X), shared by the three builds.
NPM_DIR       ?= build/npm
# The FreeDOS boot floppy that the tests on a real DOS kernel boot in QEMU
# (copies of it); where it is missing they are skipped.
FREEDOS_IMAGE ?= $(abspath ../shared/freedos/FDBOOT.IMG)

# build_and_test FOLDER, CMAKE-OPTIONS[, CTEST-OPTIONS]
define build_and_test
	@echo "== tests in $(1)"
	@cmake -S . -B $(1) -G "$(GENERATOR)" -DTINVEX_WERROR=ON -DTINVEX_TESTS=ON \
	    -DTINVEX_NPM_DIR=$(abspath $(NPM_DIR)) -DTINVEX_FREEDOS_IMAGE=$(FREEDOS_IMAGE) $(2) >/dev/null
	@cmake --build $(1) -j $(JOBS)
	@cd $(1) && ctest --output-on-failure -j $(JOBS) $(3)
endef

# DOSBox-X and FreeDOS in QEMU run the same TINVEX.COM whichever compiler
# built the host program: once, beside the sanitizer build, is enough.
ONCE_ONLY := -E "^(dosx|qemu)[.]"

.PHONY: test-deps test-sanitize test-release test-clang
test: test-deps
	@$(MAKE) --no-print-directory web
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-release
	@$(MAKE) --no-print-directory test-clang

test-deps:
	@bash scripts/test-deps.sh --install
	@bash scripts/npm-deps.sh $(NPM_DIR)

# The page (make web) is tested once, beside the sanitizer build.
SANITIZE_OPTIONS = -DCMAKE_BUILD_TYPE=Debug -DTINVEX_SANITIZE=ON \
    -DTINVEX_WEB_PAGE=$(abspath $(WEB_BUILD))/tinvex.html
test-sanitize:
	$(call build_and_test,$(TEST_BUILD),$(SANITIZE_OPTIONS))

# For everyday work: the unit tests of the sanitizer build alone, in seconds
# (no end-to-end scripts, no DOSBox, no page; nothing is installed).
UNIT_ONLY := -E "^(e2e|dos|dosx|qemu|web)[.]"
unit:
	@cmake -S . -B $(TEST_BUILD) -G "$(GENERATOR)" -DTINVEX_WERROR=ON -DTINVEX_TESTS=ON \
	    -DTINVEX_NPM_DIR=$(abspath $(NPM_DIR)) -DTINVEX_FREEDOS_IMAGE=$(FREEDOS_IMAGE) \
	    $(SANITIZE_OPTIONS) >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS) --target unit_tests
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) $(UNIT_ONLY)

test-release:
	$(call build_and_test,$(RELEASE_BUILD),-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=$(PACKAGER_FLAGS)",$(ONCE_ONLY))

test-clang:
	$(call build_and_test,$(CLANG_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CLANG_CXX),$(ONCE_ONLY))

demo: build
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	@cp examples/sunset.pcx $(BUILD)/demo/
	@cd $(BUILD)/demo && ../tinvex sunset; status=$$?; \
	    if [ $$status != 0 ]; then echo "tinvex exited with status $$status"; exit $$status; fi; \
	    echo "tinvex wrote $$PWD/SUNSET.PAL (status 0); its first lines:"; \
	    head -n 8 SUNSET.PAL | tr -d '\r'; \
	    echo "... $$(wc -l <SUNSET.PAL) lines: 3 header lines, then the red, green and blue (0-63)"; \
	    echo "of each used palette entry in index order, entry 0 first"

dos:
	@$(MAKE) --no-print-directory -f src/platform/dos/dos.mk BUILD=$(BUILD)

# The web page, one self-contained file: $(BUILD)/web/tinvex.html. Debian's
# emscripten finds its node modules only through NODE_PATH.
WEB_BUILD ?= $(BUILD)/web
EMSCRIPTEN_ROOT ?= /usr/share/emscripten
web:
	@command -v emcc >/dev/null || { echo "make web: needs emscripten (Debian package emscripten)" >&2; exit 1; }
	@NODE_PATH=/usr/share/nodejs cmake -S . -B $(WEB_BUILD) -G "$(GENERATOR)" \
	    -DCMAKE_TOOLCHAIN_FILE=$(EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DTINVEX_TESTS=OFF -DTINVEX_WERROR=ON >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)
	@ls -l $(WEB_BUILD)/tinvex.html

bench: build
	@bash bench/run.sh $(BUILD)

# The page beside the native program on the same files.
bench-web: web build
	@/usr/bin/python3 bench/web_bench.py $(WEB_BUILD)/tinvex.html $(BUILD)/tinvex $(BUILD)/bench-web

# The page's picture readers in node beside a whole read of the same file.
bench-formats:
	@bash bench/formats.sh $(BUILD)

# TINVEX.COM in DOSBox beside a program that only reads the file.
bench-dos: build
	@bash bench/dos.sh $(BUILD)

fuzz:
	@bash fuzz/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# Installing and packages. DESTDIR is honoured as by `cmake --install`.
PREFIX ?= /usr/local
DOS_COM ?= $(BUILD)/dos/TINVEX.COM

.PHONY: install uninstall package package-deb package-dos package-web

# Stripped, as the Debian package installs it.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# Removes what `make install` put under the same DESTDIR and PREFIX: the
# install rules are run into a scratch folder, so the list is theirs, and
# the package's own folders (share/doc/tinvex) go when they are left empty.
uninstall: build
	@rm -rf $(BUILD)/uninstall
	@DESTDIR="$(abspath $(BUILD))/uninstall" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null
	@cd $(BUILD)/uninstall && find . ! -type d | LC_ALL=C sort | while IFS= read -r f; do \
	    target="$(DESTDIR)$${f#.}"; \
	    if [ -e "$$target" ] || [ -L "$$target" ]; then rm -f "$$target" && echo "removed $$target" || exit 1; fi; \
	done
	@cd $(BUILD)/uninstall && find . -depth -type d -name tinvex | while IFS= read -r d; do \
	    rmdir "$(DESTDIR)$${d#.}" 2>/dev/null || true; \
	done
	@rm -rf $(BUILD)/uninstall

# The .deb first, then the DOS zip and the web page, also under -j.
package: package-deb
	@$(MAKE) --no-print-directory package-dos
	@$(MAKE) --no-print-directory package-web

package-deb: build
	@rm -f $(BUILD)/tinvex_*.deb
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@ls $(BUILD)/tinvex_*.deb

# The .COM comes from `make dos`; without it this stops with a message.
# Two forms: the plain zip, and the FreeDOS package (APPINFO, BIN, DOC,
# SOURCE) that FreeDOS's package tools install.
package-dos:
	@$(MAKE) --no-print-directory dos || { echo "package-dos: the DOS program was not built ('make dos' failed)" >&2; exit 1; }
	@bash scripts/package-dos.sh $(DOS_COM) $(BUILD)/tinvex-dos.zip
	@bash scripts/package-dos.sh --freedos $(DOS_COM) $(BUILD)/freedos/tinvex.zip

# The page is one file that needs nothing else: it goes beside the others.
package-web: web
	@cp $(WEB_BUILD)/tinvex.html $(BUILD)/tinvex.html.part
	@mv -f $(BUILD)/tinvex.html.part $(BUILD)/tinvex.html
	@ls $(BUILD)/tinvex.html
