# make run   - install what is missing, build, run the bundled example deck
# make test  - install what is missing, build, run every test
# make install PREFIX=~/.local - build, then install into PREFIX (default /usr/local)
# make docs  - build, then the documentation site (Sphinx) into build-docs/
# make bench - build and run the benchmarks (Release)
# make tsan  - the batch tests under ThreadSanitizer
# make fuzz  - build the libFuzzer targets with clang and run each for FUZZ_SECONDS

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EXAMPLE ?= examples/methane_pc.txt
PACKAGES = cmake g++ make pkg-config libgtest-dev libcminpack-dev libbenchmark-dev \
  libcli11-dev nlohmann-json3-dev python3-jsonschema libboost-dev libeigen3-dev \
  libplplot-dev libxml2-dev libtomlplusplus-dev pybind11-dev python3-dev python3-numpy python3-pytest \
  python3-pip python3-setuptools python3-wheel python3-sphinx python3-myst-parser libjs-mathjax
# Only `make fuzz` needs these: clang and its runtime libraries (libFuzzer).
FUZZ_PACKAGES = clang libclang-rt-dev
# Only `make bench` needs this: callgrind counts the instructions of whole runs.
BENCH_PACKAGES = valgrind
FUZZ_SECONDS ?= 30
# libFuzzer's seed: 0 picks a new one each run; CI fixes it so that its runs repeat.
FUZZ_SEED ?= 0
FUZZ_TARGETS ?= deck run fit_file data_table binary_table states record mixture_result thermoml
PREFIX ?= /usr/local
# Debian's Sphinx, run by the interpreter the module is built for.
DOCS_PYTHON ?= /usr/bin/python3

.PHONY: deps fuzz-deps install-missing build run test install docs bench asan tsan fuzz clean

deps:
	@$(MAKE) --no-print-directory install-missing INSTALL="$(PACKAGES)"

fuzz-deps: deps
	@$(MAKE) --no-print-directory install-missing INSTALL="$(FUZZ_PACKAGES)"

install-missing:
	@missing=""; for p in $(INSTALL); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	rm -rf scratch && mkdir -p scratch
	cp $(EXAMPLE) scratch/input.TXT
	cd scratch && ../$(BUILD)/vlefit
	@echo "make run: the deck and the reports (init_guess, output.txt) are in $(CURDIR)/scratch;" \
	  "for figures and the results documents: cd scratch && ../$(BUILD)/vlefit --json r.json --plot plots --html report.html input.TXT"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# bin/vlefit, lib/vlefit/ (the figures module), share/vlefit/ (schemas,
# examples) and the Python module in lib/pythonX.Y/site-packages/.
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# The site from docs/ (MyST Markdown) with Sphinx's own theme; warnings are
# errors, nothing is fetched. The Python API page imports the module of
# $(BUILD)/python. The commands the pages show with their output are run and
# compared by the CTest Docs.CommandsPrintWhatThePagesShow (make test).
docs: build
	rm -rf build-docs
	VLEFIT_PYTHON_DIR="$(CURDIR)/$(BUILD)/python" $(DOCS_PYTHON) -m sphinx -E -W --keep-going -q -b html \
	  -d $(BUILD)/doctrees docs build-docs
	@echo "make docs: the site is $(CURDIR)/build-docs/index.html"

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVLEFIT_SANITIZE=ON -DVLEFIT_PYTHON=OFF
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The batch fits decks on many threads: its tests (and the program they
# start) under ThreadSanitizer. TSAN_OPTIONS makes any report fail the test.
tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLEFIT_TSAN=ON -DVLEFIT_PYTHON=OFF
	cmake --build build-tsan -j $(JOBS) --target test_batch vlefit
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R '^Batch'

bench: deps
	@$(MAKE) --no-print-directory install-missing INSTALL="$(BENCH_PACKAGES)"
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVLEFIT_BENCHMARKS=ON -DVLEFIT_PYTHON=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/vlefit_bench
	sh bench/instructions.sh build-bench/vlefit
	sh bench/mixture_instructions.sh build-bench/bench/vlefit_mixture_count

# Each target runs FUZZ_SECONDS from its seeds in fuzz/corpus/<seeds> (read
# only; what it adds goes to build-fuzz/corpus-<target>) with its dictionary
# fuzz/<dict>.dict: fuzz_deck and fuzz_run the decks, the others their own
# kind of file (fuzz/README.md). A crash, sanitizer report or an input running
# over 10 s stops it and fails the target; the input is kept as
# build-fuzz/artifacts/<target>-*. FUZZ_TARGETS="fit_file states" runs some.
fuzz: fuzz-deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVLEFIT_FUZZ=ON -DVLEFIT_PYTHON=OFF
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  case $$t in \
	    deck|run) seeds=deck; dict=deck ;; \
	    fit_file) seeds=$$t; dict=fit_file ;; \
	    record|mixture_result) seeds=$$t; dict=json ;; \
	    thermoml) seeds=$$t; dict=thermoml ;; \
	    *) seeds=$$t; dict=table ;; \
	  esac; \
	  mkdir -p build-fuzz/corpus-$$t build-fuzz/artifacts || exit 1; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  UBSAN_OPTIONS=print_stacktrace=1 ./build-fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -seed=$(FUZZ_SEED) \
	    -max_len=4096 -timeout=10 -dict=fuzz/$$dict.dict -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/artifacts/$$t- \
	    build-fuzz/corpus-$$t fuzz/corpus/$$seeds || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-asan build-tsan build-bench build-fuzz build-python build-docs vlefit.egg-info scratch
