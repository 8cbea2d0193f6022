# Front door: `make run` opens the editor on a scratch copy of the demo bank (building only the two
# programs), `make test` builds everything and runs every test.
PRESET ?= release
BUILD := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps deps-programs build programs run demo test test-asan bench fuzz format clean

all: build

deps:
	@scripts/install-deps all

deps-programs:
	@scripts/install-deps programs

# Everything: the programs, the tests and the benchmarks.
build: deps
	@cmake --preset $(PRESET) -DTONEBANK_TESTS=ON -DTONEBANK_BENCH=ON >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Only the editor and the batch tool, with only their own packages.
programs: deps-programs
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS) --target tonebank tonebank-cli

run: programs
	@mkdir -p scratch
	@cp demo/SOUNDS.CK1 scratch/SOUNDS.CK1
	@chmod u+w scratch/SOUNDS.CK1
	@cd scratch && ../$(BUILD)/app/tonebank

# Rewrites the demo bank from its generator (deterministic: the same bytes every time).
demo: deps-programs
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS) --target make-demo-bank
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
