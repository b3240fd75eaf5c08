# The two commands of the README: `make demo` and `make test`. Both set up what is missing.
PYTHONS ?= 3.11 3.13
DEMO_PYTHON ?= 3.11

.PHONY: demo test deps cpp-test format-check bench clean

deps:
	@scripts/install-deps

demo: deps
	@py=$$(scripts/python-env $(DEMO_PYTHON)) && "$$py" examples/demo.py

test: deps
	@scripts/run-tests $(PYTHONS)

# C++ core tests only (GoogleTest through meson test).
cpp-test: deps
	@scripts/run-tests --cpp-only $(PYTHONS)

format-check:
	@clang-format --dry-run --Werror $$(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/cpp/*.cpp' 'tests/cpp/*.hpp' 'bench/*.cpp')

bench: deps
	@scripts/run-bench $(DEMO_PYTHON)

clean:
	rm -rf build .venv
