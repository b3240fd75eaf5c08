# The two commands of the README: `make demo` and `make test`. Both set up what is missing.
PYTHONS ?= 3.10 3.11 3.13
BENCH_PYTHON ?= 3.11

.PHONY: demo test test-sanitize valgrind fuzz fuzz-long deps cpp-test format-check bench clean docs wheel

deps:
	@scripts/install-deps

# Only what the module needs: no system packages, no development tools (PYTHON=... to choose).
demo:
	@scripts/demo

test: deps
	@scripts/run-tests $(PYTHONS)

# The documentation site, into build/site, with every warning an error (make test builds it too).
DOCS_PYTHON ?= 3.11
docs:
	@scripts/build-docs $(DOCS_PYTHON)

# A manylinux wheel into dist/ (WHEEL_PYTHON=3.13 for another Python), then checked: a fresh venv
# installs it with no compiler reachable and solves.
WHEEL_PYTHON ?= $(firstword $(PYTHONS))
wheel:
	@scripts/build-wheel $(WHEEL_PYTHON)

# The C++ and Python tests against an AddressSanitizer + UndefinedBehaviorSanitizer build.
test-sanitize: deps
	@scripts/run-sanitized-tests $(PYTHONS)

# The C++ tests under valgrind's memcheck (a smaller differential run: memcheck is ~50x slower).
valgrind: cpp-test
	@for t in build/cpp/tests/cpp/*_test; do \
		echo "== valgrind $$t"; \
		AH_DIFFERENTIAL_INSTANCES=200 valgrind -q --error-exitcode=1 --leak-check=full \
			--errors-for-leak-kinds=definite,indirect $$t --gtest_brief=1 || exit 1; \
	done

# A bounded libFuzzer run (clang, ASan, UBSan); FUZZ_SECONDS for longer runs.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/run-fuzz $(FUZZ_SECONDS)

fuzz-long:
	@scripts/run-fuzz 3600

# C++ core tests only (GoogleTest through meson test).
cpp-test: deps
	@scripts/run-tests --cpp-only $(PYTHONS)

format-check:
	@clang-format --dry-run --Werror $$(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/cpp/*.cpp' 'tests/cpp/*.hpp' 'tests/fuzz/*.cpp' 'bench/*.cpp')

# Repetitions interleaved at random, so that full and incremental runs of one instance meet the
# same load on a shared machine; compare the medians.
BENCH_ARGS ?= --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
	--benchmark_report_aggregates_only=true
bench: deps
	@scripts/run-bench $(BENCH_PYTHON) $(BENCH_ARGS)

clean:
	rm -rf build .venv
