# Front door: `make run` opens the editor on a scratch copy of the demo bank (building only the two
# programs), `make test` builds everything and runs every test.
PRESET ?= release
BUILD := build/$(PRESET)
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps deps-programs build programs install deb run demo test test-asan bench fuzz format
.PHONY: clean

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

# The programs, their manual pages, the bash completion, the README and the demo bank, under
# $(PREFIX); `make install DESTDIR=/tmp/stage` puts the same tree under /tmp/stage.
install: programs
	@cmake --build --preset $(PRESET) -j $(JOBS) --target tonebank-man-pages
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the same files under /usr (dpkg-shlibdeps names its dependencies); prints
# the package's path.
deb: deps programs
	@cmake --build --preset $(PRESET) -j $(JOBS) --target tonebank-man-pages
	@cpack --config $(BUILD)/CPackConfig.cmake >$(BUILD)/cpack.log 2>&1 || \
		{ cat $(BUILD)/cpack.log; exit 1; }
	@sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p' $(BUILD)/cpack.log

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

# Every benchmark figure, then the import's accuracy beside aubio (which it installs).
bench: build
	@scripts/install-deps bench
	@scripts/run-benchmarks $(BUILD)

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzzers

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build scratch
