# Thin wrapper over CMake: `make`, `make run`, `make check`. Each installs
# the Debian packages it needs and lacks (tools/deps; `make deps` alone
# installs what every target here needs). Each tree is configured from its
# preset in CMakePresets.json, which `cmake --preset NAME` takes too;
# CMAKE_ARGS goes to every configure, e.g. CMAKE_ARGS=-DCMAKE_CXX_FLAGS=-Werror.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
CMAKE_ARGS ?=

.PHONY: all run deps check check-asan configure-plain configure-asan test-asan bench bench-build strict fuzz fuzz-run fuzz-cov fuzz-cov-run install deb clean

# The program alone (tools/deps build lists what it needs). Only its target, so that
# in a tree that `make check` configured too the tests are not built.
all: $(BUILD)/CMakeCache.txt
	tools/deps build
	cmake --build $(BUILD) -j $(JOBS) --target delvaron

# The cache is the stamp of a finished configure, whatever the generator; a
# configure that fails leaves none behind, so the next make tries again.
$(BUILD)/CMakeCache.txt:
	tools/deps build
	cmake --preset default -B $(BUILD) $(CMAKE_ARGS) || { rm -f $@; exit 1; }

run: all
	$(BUILD)/delvaron

# The packages that the tests, the bench, the fuzzers, the strict build and
# the format check need, where missing; the targets below that need them
# call it, so that on a fresh machine `make check` still does all the set-up.
deps:
	tools/deps test

# Every test, each thing built once: the tests in the sanitizers' tree,
# the program there and, without them, in $(PLAIN_BUILD), with the Python
# module, which Python cannot load built with them. The sanitizers'
# tree runs every test that can find a memory or undefined-behaviour fault:
# unit, scenario and end-to-end, against its own program; and, against the
# program without them, those that only it can take: the timed one, and
# those that load a handler ahead of the program's or overflow its stack.
# That program is built by clang, unoptimized (in two thirds of the optimized one's
# time): those tests wait on the terminal, not on the processor. The
# end-to-end tests mostly wait on the program, so more of them run at once
# than there are cores (TEST_JOBS, four a core, 32 at most). Both trees
# configure again, so that CMAKE_ARGS holds. Ninja builds them: it compiles
# a target's files while the libraries it links are still being built, so
# the tests' long files do not wait for the end with a core idle; the two
# trees configure and build side by side, each filling the other's pauses
# (a configure's checks, a link).
PLAIN_BUILD ?= build-plain
CHECK_GENERATOR ?= Ninja
TEST_JOBS ?= $(shell n=$$(( $(JOBS) * 4 )); echo $$(( n < 32 ? n : 32 )))
check: deps
	$(MAKE) --no-print-directory -j2 configure-plain configure-asan \
	  PLAIN_PROGRAM=$(CURDIR)/$(PLAIN_BUILD)/delvaron
	cmake --build $(PLAIN_BUILD) -j $(JOBS) --target delvaron python_module & plain=$$!; \
	  cmake --build $(ASAN_BUILD) -j $(JOBS) || { kill $$plain; exit 1; }; \
	  wait $$plain
	$(MAKE) --no-print-directory test-asan

# The sanitizers' tree alone; with PLAIN_PROGRAM, a build of the program
# without them, it runs the tests that need one too. Clang builds it (the
# fuzzers' compiler, which tools/deps test installs): it compiles the
# instrumented code in half GCC's time, and its runtime starts faster.
PLAIN_PROGRAM ?=
ASAN_CXX ?= clang++
check-asan: deps
	$(MAKE) --no-print-directory configure-asan
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(MAKE) --no-print-directory test-asan

# A tree that another generator made is made again, as CMake cannot switch.
fresh_for_generator = if [ -f $(1)/CMakeCache.txt ] && \
	  ! grep -qx 'CMAKE_GENERATOR:INTERNAL=$(CHECK_GENERATOR)' $(1)/CMakeCache.txt; then \
	  rm -rf $(1); fi
configure-plain:
	$(call fresh_for_generator,$(PLAIN_BUILD))
	cmake --preset plain -G "$(CHECK_GENERATOR)" -B $(PLAIN_BUILD) $(CMAKE_ARGS) || \
	  { rm -f $(PLAIN_BUILD)/CMakeCache.txt; exit 1; }
configure-asan:
	$(call fresh_for_generator,$(ASAN_BUILD))
	cmake --preset asan -G "$(CHECK_GENERATOR)" -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=$(ASAN_CXX) \
	  -DDELVARON_PLAIN_PROGRAM=$(PLAIN_PROGRAM) $(CMAKE_ARGS) || \
	  { rm -f $(ASAN_BUILD)/CMakeCache.txt; exit 1; }
# tools/deps test installed every tool the tests use, so a test that finds
# one missing fails rather than skips (DELVARON_TESTS_NEED_TOOLS).
test-asan:
	cd $(ASAN_BUILD) && DELVARON_TESTS_NEED_TOOLS=1 ctest --output-on-failure -j $(TEST_JOBS) -LE timed
	cd $(ASAN_BUILD) && DELVARON_TESTS_NEED_TOOLS=1 ctest --output-on-failure -L timed --no-tests=ignore

# The measurements: calc and a scripted session in memory, then the real
# program in a pseudo-terminal (idle CPU, bytes per change, response, start-up),
# then the command line's and what varies, the writing of the figures, and
# last the Python module's Monte Carlo beside the command line's.
# bench-build alone builds them, as CI does so that they cannot rot; not
# the tests, which make check builds.
bench: bench-build
	$(BUILD)/bench/bench_calc
	$(BUILD)/bench/bench_term $(BUILD)/delvaron $(BUILD)/bench/bench_minimal
	$(BUILD)/bench/bench_cli $(BUILD)/delvaron
	$(BUILD)/bench/bench_vary $(BUILD)/delvaron
	$(BUILD)/bench/bench_rows
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/bench_python.py $(BUILD)/delvaron

# Debian's Python, whose pybind11, numpy and pytest tools/deps installs.
PYTHON ?= /usr/bin/python3

bench-build: deps
	cmake --preset bench -B $(BUILD) $(CMAKE_ARGS) || { rm -f $(BUILD)/CMakeCache.txt; exit 1; }
	cmake --build $(BUILD) -j $(JOBS)

# The program's own code, not the tests', by clang with the conversion and
# shadowing warnings, as errors.
STRICT_BUILD ?= build-strict
strict: deps
	cmake --preset strict -B $(STRICT_BUILD) $(CMAKE_ARGS) || \
	  { rm -f $(STRICT_BUILD)/CMakeCache.txt; exit 1; }
	cmake --build $(STRICT_BUILD) -j $(JOBS)

# Coverage-guided fuzzing with clang's libFuzzer, FUZZ_SECONDS per target,
# from the seeds and with the dictionaries under tests/fuzz; then what the
# corpus covers, as llvm-cov reports it. It needs clang, llvm and
# libclang-rt-*-dev (tools/deps test installs them). A fuzzer NAME is the
# target fuzz_NAME, with its seeds in tests/fuzz/NAME and its dictionary in
# tests/fuzz/NAME.dict. tests/CMakeLists.txt lists them, the one place to
# add one, and writes their names into tests/fuzzers.txt of the tree it
# configures; so the runs are makes of their own, started once the tree is
# configured. FUZZERS="NAME ..." runs only some.
FUZZERS = $(shell cat $(FUZZ_TREE)/tests/fuzzers.txt 2>/dev/null)
# The longest input each takes; FUZZ_MAX_LEN_NAME for one that wants less.
FUZZ_MAX_LEN = 4096
FUZZ_MAX_LEN_values = 256
FUZZ_BUILD ?= build-fuzz
FUZZ_COV_BUILD ?= build-fuzz-cov
FUZZ_SECONDS ?= 60
FUZZ_SEEDS = $(CURDIR)/tests/fuzz
LLVM_SUFFIX ?= $(shell command -v llvm-cov-14 >/dev/null 2>&1 && echo -14)
FUZZ_CORPUS = $(CURDIR)/$(FUZZ_BUILD)/corpus-

# One fuzzer's run: its corpus grows in the build tree, a crash's input
# lands beside it.
define fuzz_run
	cd $(FUZZ_BUILD) && tests/fuzz_$(1) -max_total_time=$(FUZZ_SECONDS) \
	  -max_len=$(or $(FUZZ_MAX_LEN_$(1)),$(FUZZ_MAX_LEN)) -dict=$(FUZZ_SEEDS)/$(1).dict \
	  -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/ $(FUZZ_CORPUS)$(1) $(FUZZ_SEEDS)/$(1)

endef
# One fuzzer once over its corpus and seeds, for its coverage.
define fuzz_cov_run
	cd $(FUZZ_COV_BUILD) && LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZ_COV_BUILD)/$(1).profraw \
	  tests/fuzz_$(1) -runs=0 -max_len=$(or $(FUZZ_MAX_LEN_$(1)),$(FUZZ_MAX_LEN)) \
	  $(FUZZ_CORPUS)$(1) $(FUZZ_SEEDS)/$(1)

endef

# Stops the make where the tree lists none: not configured for fuzzing.
fuzzers_listed = $(if $(FUZZERS),,$(error no fuzzers listed in $(FUZZ_TREE)/tests/fuzzers.txt))

fuzz: deps
	cmake --preset fuzz -B $(FUZZ_BUILD) $(CMAKE_ARGS)
	$(MAKE) --no-print-directory fuzz-run
	$(MAKE) --no-print-directory fuzz-cov

fuzz-run: FUZZ_TREE = $(FUZZ_BUILD)
fuzz-run:
	$(fuzzers_listed)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZERS:%=fuzz_%)
	mkdir -p $(FUZZERS:%=$(FUZZ_CORPUS)%)
	$(foreach f,$(FUZZERS),$(call fuzz_run,$(f)))

# Each target once over its corpus and seeds, built for source coverage.
fuzz-cov: deps
	cmake --preset fuzz-cov -B $(FUZZ_COV_BUILD) $(CMAKE_ARGS)
	$(MAKE) --no-print-directory fuzz-cov-run

fuzz-cov-run: FUZZ_TREE = $(FUZZ_COV_BUILD)
fuzz-cov-run:
	$(fuzzers_listed)
	cmake --build $(FUZZ_COV_BUILD) -j $(JOBS) --target $(FUZZERS:%=fuzz_%)
	mkdir -p $(FUZZERS:%=$(FUZZ_CORPUS)%)
	rm -f $(FUZZ_COV_BUILD)/*.profraw
	$(foreach f,$(FUZZERS),$(call fuzz_cov_run,$(f)))
	cd $(FUZZ_COV_BUILD) && llvm-profdata$(LLVM_SUFFIX) merge -sparse \
	  $(FUZZERS:%=%.profraw) -o fuzz.profdata
	cd $(FUZZ_COV_BUILD) && llvm-cov$(LLVM_SUFFIX) report tests/fuzz_$(firstword $(FUZZERS)) \
	  $(foreach f,$(wordlist 2,$(words $(FUZZERS)),$(FUZZERS)),-object tests/fuzz_$(f)) \
	  -instr-profile=fuzz.profdata \
	  -ignore-filename-regex='^($(CURDIR)/tests|/usr)/'

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian packages, $(DEB_BUILD)/NAME_VERSION_ARCH.deb for the program,
# the library, its development files and the Python module, built by
# debhelper (debian/) from a copy of the sources, so that the build trees
# here are left alone; then lintian's verdict on each.
DEB_BUILD ?= build-deb
DEB_PACKAGES = delvaron libdelvaron1 libdelvaron-dev python3-delvaron
deb:
	tools/deps package
	rm -rf $(DEB_BUILD) && mkdir -p $(DEB_BUILD)/src
	tar -cf - --exclude=./.git --exclude='./build' --exclude='./build-*' --exclude='./*.deb' . | \
	  tar -xf - -C $(DEB_BUILD)/src
	cd $(DEB_BUILD)/src && DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS)" \
	  dpkg-buildpackage -b -uc -us --no-sign
	lintian --fail-on error,warning $(DEB_PACKAGES:%=$(DEB_BUILD)/%_*.deb)
	@ls $(DEB_PACKAGES:%=$(DEB_BUILD)/%_*.deb)

clean:
	rm -rf $(BUILD) $(PLAIN_BUILD) $(ASAN_BUILD) $(STRICT_BUILD) $(FUZZ_BUILD) $(FUZZ_COV_BUILD) $(DEB_BUILD)
