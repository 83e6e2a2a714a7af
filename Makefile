# Two entry points: `make run` and `make test`. Both install missing packages first.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps configure build run test package bench format clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DK730_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/k730sim $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Debian package of the simulator and its tools (CPack), in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

# Benchmarks against an optimised build of their own; not part of the tests.
BENCH_BUILD ?= build-bench
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DK730_WERROR=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target k730sim bench_cnv bench_display bench_serial
	@bench/run_all.sh $(BENCH_BUILD)

format:
	@find lib firmware sim script ui app tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
