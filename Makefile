# Front door: `make run` opens the editor on a scratch copy of the demo bank, `make test` runs every test.
PRESET ?= release
BUILD := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps build run demo test test-asan bench fuzz format clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@mkdir -p scratch
	@cp demo/SOUNDS.CK1 scratch/SOUNDS.CK1
	@chmod u+w scratch/SOUNDS.CK1
	@cd scratch && ../$(BUILD)/app/tonebank

# Rewrites the demo bank from its generator (deterministic: the same bytes every time).
demo: build
	@$(BUILD)/demo/make-demo-bank demo/SOUNDS.CK1

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

bench: build
	@scripts/run-benchmarks $(BUILD)

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzzers

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build scratch
