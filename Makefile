# Entry points: `make run`, `make test`, `make bench`, `make fuzz`.
# Each first installs whatever Debian packages are missing.

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
BENCH_DIR := build/bench
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 600

.PHONY: deps build run test fuzz-build fuzz bench clean

deps:
	@./scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DCINESTRIP_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	@./scripts/run-window.sh $(RELEASE_DIR)/app/cinestrip

test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DCINESTRIP_SANITIZE=ON -DCINESTRIP_TESTS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz-build
	cd $(FUZZ_DIR) && ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets need clang; their own folder keeps the two compilers apart.
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCINESTRIP_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/run-fuzz.sh $(FUZZ_DIR)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCINESTRIP_TESTS=OFF -DCINESTRIP_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@./scripts/run-benchmarks.sh $(BENCH_DIR)/bench
	@./scripts/bench-runs.sh $(BENCH_DIR)
	@./scripts/bench-frame-threads.sh $(BENCH_DIR)/cli/cinestrip-cli
	@./scripts/bench-scenes.sh $(BENCH_DIR)
	@./scripts/bench-shape.sh $(BENCH_DIR)/cli/cinestrip-cli

clean:
	rm -rf build

# Debian package: `make package`, then `apt install ./build/package/cinestrip_1.00_amd64.deb`.
PACKAGE_DIR := build/package

.PHONY: package
package: deps
	@JOBS=$(JOBS) ./scripts/build-package.sh $(PACKAGE_DIR)

# The command under real schedulers (a few minutes, as root): a one-node Slurm started and stopped
# by the test, then GNU parallel, over a manifest of 40 videos; the command is the test build's,
# under the sanitizers. Not part of `make test`.
.PHONY: test-cluster
test-cluster:
	@./scripts/install-deps.sh --cluster
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DCINESTRIP_SANITIZE=ON -DCINESTRIP_TESTS=ON
	cmake --build $(TEST_DIR) -j $(JOBS) --target cinestrip-cli
	./scripts/test-cluster.sh $(TEST_DIR)/cli/cinestrip-cli
