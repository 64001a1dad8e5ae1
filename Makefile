# Brivan Pro — the two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run serve test lint bench fuzz package clean

setup:
	@bash scripts/bootstrap.sh

configure:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: setup configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the demo workspace server with its demo data, then the desktop app; closing the app stops the server.
run: build
	@bash scripts/run-desktop.sh $(BUILD_DIR)

# Serves the built interface to an ordinary browser at http://127.0.0.1:8000.
serve: build
	@bash scripts/serve.sh $(BUILD_DIR)

test: build
	@bash scripts/test-all.sh $(BUILD_DIR)

lint: setup
	@cd web && npx tsc --noEmit -p .

# The Debian package of the desktop app: $(BUILD_DIR)/package/brivan-demo_<version>_<arch>.deb
package: build
	@bash scripts/package.sh $(BUILD_DIR)

bench: build
	@bash scripts/bench.sh $(BUILD_DIR)

# Runs every fuzz target (fuzz/) under AddressSanitizer and UndefinedBehaviorSanitizer for FUZZ_SECONDS each,
# in its own build directory; not part of `make test`. Every crash it finds becomes a regression case.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: setup
	@bash scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR)
