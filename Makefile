# Kestrel's two everyday commands, `make run` and `make test`, and the rest.
# Each first installs whatever Debian packages are missing.

BUILD      ?= build
ASAN_BUILD ?= build-asan
ASAN_CORE_BUILD ?= build-asan-core
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

PREFIX     ?= /usr/local

.PHONY: deps build run test test-asan test-asan-core bench fuzz format clean install package

deps:
	@./scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/kestrel

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The engine's, the container's and the RTF reader's tests under the
# sanitizers, without the window: the part CI runs on every change.
ASAN_CORE_TESTS := engine/engine_test content/content_test content/rtf/rtf_test schema/schema_test
test-asan-core: deps
	@cmake -S . -B $(ASAN_CORE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON \
	  -DKESTREL_BUILD_APP=OFF >/dev/null
	@cmake --build $(ASAN_CORE_BUILD) -j $(JOBS) --target $(notdir $(ASAN_CORE_TESTS))
	@for t in $(ASAN_CORE_TESTS); do \
	  echo "== $$t"; \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(ASAN_CORE_BUILD)/$$t --gtest_brief=1 || exit 1; \
	done

# Every benchmark with its defaults, then the engine's other two tables:
# the cost per operation as the table grows, and the exclusive mode.
bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; echo; done
	@for flag in --scaling --exclusive; do \
	  echo "== $(BUILD)/bench/engine_vs_sqlite_bench $$flag"; \
	  $(BUILD)/bench/engine_vs_sqlite_bench $$flag || exit 1; echo; \
	done

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DKESTREL_SANITIZE=ON -DKESTREL_LIBFUZZER=ON -DKESTREL_BUILD_APP=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -R '\.seeds$$'

# Installs kestrel, kbtool, the desktop entry and the icons under PREFIX
# (DESTDIR is honoured for staging).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files, in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(ASAN_CORE_BUILD) $(FUZZ_BUILD)
