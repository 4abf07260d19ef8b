# Every target installs what is missing, configures once, builds with all cores, then runs.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what a session runs: the server (which depends on the tools it installs into a root), the
# Finder stand-in, the control tool, the viewer and the program.
run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target simdesk-server simdesk-standin simdesk simdesk-viewer tavrin-app
	scripts/run-session $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	bench/run-all $(BUILD)/bench

clean:
	rm -rf $(BUILD)
