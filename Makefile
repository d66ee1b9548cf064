# Thin front over CMake. `make demo` and `make test` are the set-up.
BUILD      ?= build
TEST_BUILD ?= build/test
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo dos bench fuzz clean

all: build

build:
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINVEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test:
	@cmake -S . -B $(TEST_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug \
	    -DTINVEX_SANITIZE=ON -DTINVEX_WERROR=ON -DTINVEX_TESTS=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	@cp examples/sunset.pcx $(BUILD)/demo/
	@cd $(BUILD)/demo && ../tinvex sunset; status=$$?; \
	    echo "tinvex exited with status $$status; the palette file:"; \
	    ls -l "$$PWD/SUNSET.PAL" 2>/dev/null; exit $$status

dos:
	@$(MAKE) --no-print-directory -f src/platform/dos/dos.mk BUILD=$(BUILD)

bench: build
	@bash bench/run.sh $(BUILD)

fuzz:
	@bash fuzz/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
