# Thin wrapper over CMake: `make`, `make run`, `make check`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all run check check-asan bench fuzz fuzz-cov install clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

run: all
	./$(BUILD)/delvaron

# Every test: unit, scenario and end-to-end, then the same under the sanitizers.
check: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) check-asan

check-asan: $(ASAN_BUILD)/Makefile
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/Makefile:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDELVARON_SANITIZE=ON -DDELVARON_BENCH=OFF

# The measurements: calc and a scripted session in memory, then the real
# program in a pseudo-terminal (idle CPU, bytes per change, response, start-up).
bench: all
	./$(BUILD)/bench/bench_calc
	./$(BUILD)/bench/bench_term $(BUILD)/delvaron $(BUILD)/bench/bench_minimal

# Coverage-guided fuzzing with clang's libFuzzer, FUZZ_SECONDS per target,
# from the seeds and with the dictionaries under tests/fuzz; then what the
# corpus covers, as llvm-cov reports it.
FUZZ_BUILD ?= build-fuzz
FUZZ_COV_BUILD ?= build-fuzz-cov
FUZZ_SECONDS ?= 60
FUZZ_SEEDS = $(CURDIR)/tests/fuzz
LLVM_SUFFIX ?= $(shell command -v llvm-cov-14 >/dev/null 2>&1 && echo -14)
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DDELVARON_FUZZ=ON -DDELVARON_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_program fuzz_keys
	mkdir -p $(FUZZ_BUILD)/corpus-program $(FUZZ_BUILD)/corpus-keys
	cd $(FUZZ_BUILD) && tests/fuzz_keys -max_total_time=$(FUZZ_SECONDS) \
	  -dict=$(FUZZ_SEEDS)/keys.dict -artifact_prefix=./ corpus-keys $(FUZZ_SEEDS)/keys
	cd $(FUZZ_BUILD) && tests/fuzz_program -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -dict=$(FUZZ_SEEDS)/program.dict -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/ \
	  $(CURDIR)/$(FUZZ_BUILD)/corpus-program $(FUZZ_SEEDS)/program
	$(MAKE) fuzz-cov

# Each target once over its corpus and seeds, built for source coverage.
fuzz-cov:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_COV_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DDELVARON_FUZZ=ON -DDELVARON_BENCH=OFF \
	  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping"
	cmake --build $(FUZZ_COV_BUILD) -j $(JOBS) --target fuzz_program fuzz_keys
	mkdir -p $(FUZZ_BUILD)/corpus-program $(FUZZ_BUILD)/corpus-keys
	cd $(FUZZ_COV_BUILD) && rm -f *.profraw && \
	  LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZ_COV_BUILD)/keys.profraw tests/fuzz_keys -runs=0 \
	    $(CURDIR)/$(FUZZ_BUILD)/corpus-keys $(FUZZ_SEEDS)/keys && \
	  LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZ_COV_BUILD)/program.profraw tests/fuzz_program -runs=0 \
	    $(CURDIR)/$(FUZZ_BUILD)/corpus-program $(FUZZ_SEEDS)/program && \
	  llvm-profdata$(LLVM_SUFFIX) merge -sparse keys.profraw program.profraw -o fuzz.profdata
	cd $(FUZZ_COV_BUILD) && llvm-cov$(LLVM_SUFFIX) report tests/fuzz_program \
	  -object tests/fuzz_keys -instr-profile=fuzz.profdata -ignore-filename-regex='(tests|usr)/'

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(FUZZ_COV_BUILD)
