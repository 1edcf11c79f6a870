# keel: the two commands of the README, plus the benchmarks.
#   make demo   installs what is missing, builds, and runs the demo package in the player
#   make test   installs what is missing, builds the normal and the sanitizer build, runs every test in both
#   make bench  builds and runs the benchmarks (ratios against peers in the same run)
#   make fuzz   builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 60); not part
#               of make test, which replays their corpora and regression cases once

JOBS ?= $(shell nproc)
BUILD ?= build/release
ASAN_BUILD ?= build/asan
BENCH_BUILD ?= build/bench
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 60
GENERATOR := -G Ninja

.PHONY: deps fuzz-deps demo demo-minimal test test-release test-asan bench build asan-build bench-build fuzz fuzz-build clean

deps:
	./scripts/install-deps

fuzz-deps:
	./scripts/install-deps --fuzz

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKEEL_SANITIZE=ON

$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEEL_BUILD_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14

$(BENCH_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKEEL_BUILD_BENCH=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

asan-build: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

bench-build: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)

fuzz-build: fuzz-deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target keel_fuzz

demo: build
	./scripts/run-demo $(BUILD)

demo-minimal: build
	./scripts/run-demo $(BUILD) --minimal

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: asan-build
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-release test-asan

bench: bench-build
	./scripts/run-bench $(BENCH_BUILD)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/run-fuzz $(FUZZ_BUILD)

clean:
	rm -rf build
