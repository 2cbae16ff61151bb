# Thin wrapper over CMake: `make`, `make run`, `make check`. Each installs
# the Debian packages it needs and lacks (tools/deps). CMAKE_ARGS goes to
# every configure, e.g. CMAKE_ARGS=-DCMAKE_CXX_FLAGS=-Werror.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
CMAKE_ARGS ?=

.PHONY: all run check check-asan bench fuzz install clean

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

# Coverage-guided fuzzing with clang's libFuzzer, FUZZ_SECONDS per target.
# It needs clang and libclang-rt-*-dev, which it does not install.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DDELVARON_FUZZ=ON -DBUILD_TESTING=OFF -DDELVARON_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_program fuzz_keys
	mkdir -p $(FUZZ_BUILD)/corpus-program $(FUZZ_BUILD)/corpus-keys
	cd $(FUZZ_BUILD) && tests/fuzz_keys -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=./ corpus-keys
	cd $(FUZZ_BUILD) && tests/fuzz_program -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/ $(CURDIR)/$(FUZZ_BUILD)/corpus-program

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
