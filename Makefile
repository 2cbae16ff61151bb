# Thin wrapper over CMake: `make`, `make run`, `make check`. Each installs
# the Debian packages it needs and lacks (tools/deps). CMAKE_ARGS goes to
# every configure, e.g. CMAKE_ARGS=-DCMAKE_CXX_FLAGS=-Werror.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
CMAKE_ARGS ?=

.PHONY: all run check check-asan bench fuzz fuzz-cov install clean

# The program alone: a compiler, CMake and ncurses.
all: $(BUILD)/CMakeCache.txt
	tools/deps build
	cmake --build $(BUILD) -j $(JOBS)

# The cache is the stamp of a finished configure, whatever the generator; a
# configure that fails leaves none behind, so the next make tries again.
$(BUILD)/CMakeCache.txt:
	tools/deps build
	cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF -DDELVARON_BENCH=OFF $(CMAKE_ARGS) || \
	  { rm -f $@; exit 1; }

run: all
	$(BUILD)/delvaron

# Every test: unit, scenario and end-to-end, then the same under the
# sanitizers. The bench is built too, so that it cannot rot. Both configure
# again, so that tests are switched on and CMAKE_ARGS holds.
check:
	tools/deps test
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON -DDELVARON_BENCH=ON $(CMAKE_ARGS) || \
	  { rm -f $(BUILD)/CMakeCache.txt; exit 1; }
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) check-asan

check-asan:
	tools/deps test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDELVARON_SANITIZE=ON \
	  -DBUILD_TESTING=ON -DDELVARON_BENCH=OFF $(CMAKE_ARGS) || \
	  { rm -f $(ASAN_BUILD)/CMakeCache.txt; exit 1; }
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The measurements: calc and a scripted session in memory, then the real
# program in a pseudo-terminal (idle CPU, bytes per change, response, start-up).
bench:
	tools/deps test
	cmake -S . -B $(BUILD) -DDELVARON_BENCH=ON $(CMAKE_ARGS) || \
	  { rm -f $(BUILD)/CMakeCache.txt; exit 1; }
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/bench_calc
	$(BUILD)/bench/bench_term $(BUILD)/delvaron $(BUILD)/bench/bench_minimal
	$(BUILD)/bench/bench_cli $(BUILD)/delvaron

# Coverage-guided fuzzing with clang's libFuzzer, FUZZ_SECONDS per target,
# from the seeds and with the dictionaries under tests/fuzz; then what the
# corpus covers, as llvm-cov reports it. It needs clang, llvm and
# libclang-rt-*-dev, which it does not install.
FUZZ_BUILD ?= build-fuzz
FUZZ_COV_BUILD ?= build-fuzz-cov
FUZZ_SECONDS ?= 60
FUZZ_SEEDS = $(CURDIR)/tests/fuzz
LLVM_SUFFIX ?= $(shell command -v llvm-cov-14 >/dev/null 2>&1 && echo -14)
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DDELVARON_FUZZ=ON -DBUILD_TESTING=OFF -DDELVARON_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_program fuzz_keys fuzz_load \
	  fuzz_json fuzz_values
	mkdir -p $(FUZZ_BUILD)/corpus-program $(FUZZ_BUILD)/corpus-keys $(FUZZ_BUILD)/corpus-load \
	  $(FUZZ_BUILD)/corpus-json $(FUZZ_BUILD)/corpus-values
	cd $(FUZZ_BUILD) && tests/fuzz_keys -max_total_time=$(FUZZ_SECONDS) \
	  -dict=$(FUZZ_SEEDS)/keys.dict -artifact_prefix=./ corpus-keys $(FUZZ_SEEDS)/keys
	cd $(FUZZ_BUILD) && tests/fuzz_program -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -dict=$(FUZZ_SEEDS)/program.dict -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/ \
	  $(CURDIR)/$(FUZZ_BUILD)/corpus-program $(FUZZ_SEEDS)/program
	cd $(FUZZ_BUILD) && tests/fuzz_load -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -dict=$(FUZZ_SEEDS)/load.dict -artifact_prefix=./ corpus-load $(FUZZ_SEEDS)/load
	cd $(FUZZ_BUILD) && tests/fuzz_json -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -dict=$(FUZZ_SEEDS)/json.dict -artifact_prefix=./ corpus-json $(FUZZ_SEEDS)/json
	cd $(FUZZ_BUILD) && tests/fuzz_values -max_total_time=$(FUZZ_SECONDS) -max_len=256 \
	  -dict=$(FUZZ_SEEDS)/values.dict -artifact_prefix=./ corpus-values $(FUZZ_SEEDS)/values
	$(MAKE) fuzz-cov

# Each target once over its corpus and seeds, built for source coverage.
fuzz-cov:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_COV_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DDELVARON_FUZZ=ON -DBUILD_TESTING=OFF -DDELVARON_BENCH=OFF $(CMAKE_ARGS) \
	  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping"
	cmake --build $(FUZZ_COV_BUILD) -j $(JOBS) --target fuzz_program fuzz_keys fuzz_load \
	  fuzz_json fuzz_values
	mkdir -p $(FUZZ_BUILD)/corpus-program $(FUZZ_BUILD)/corpus-keys $(FUZZ_BUILD)/corpus-load \
	  $(FUZZ_BUILD)/corpus-json $(FUZZ_BUILD)/corpus-values
	cd $(FUZZ_COV_BUILD) && rm -f *.profraw && \
	  LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZ_COV_BUILD)/keys.profraw tests/fuzz_keys -runs=0 \
	    $(CURDIR)/$(FUZZ_BUILD)/corpus-keys $(FUZZ_SEEDS)/keys && \
	  LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZ_COV_BUILD)/program.profraw tests/fuzz_program -runs=0 \
	    $(CURDIR)/$(FUZZ_BUILD)/corpus-program $(FUZZ_SEEDS)/program && \
	  LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZ_COV_BUILD)/load.profraw tests/fuzz_load -runs=0 \
	    $(CURDIR)/$(FUZZ_BUILD)/corpus-load $(FUZZ_SEEDS)/load && \
	  LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZ_COV_BUILD)/json.profraw tests/fuzz_json -runs=0 \
	    $(CURDIR)/$(FUZZ_BUILD)/corpus-json $(FUZZ_SEEDS)/json && \
	  LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZ_COV_BUILD)/values.profraw tests/fuzz_values -runs=0 \
	    $(CURDIR)/$(FUZZ_BUILD)/corpus-values $(FUZZ_SEEDS)/values && \
	  llvm-profdata$(LLVM_SUFFIX) merge -sparse keys.profraw program.profraw load.profraw \
	    json.profraw values.profraw -o fuzz.profdata
	cd $(FUZZ_COV_BUILD) && llvm-cov$(LLVM_SUFFIX) report tests/fuzz_program \
	  -object tests/fuzz_keys -object tests/fuzz_load -object tests/fuzz_json \
	  -object tests/fuzz_values -instr-profile=fuzz.profdata -ignore-filename-regex='(tests|usr)/'

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(FUZZ_COV_BUILD)
