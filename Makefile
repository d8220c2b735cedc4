# make run   - install what is missing, build, run the bundled example deck
# make test  - install what is missing, build, run every test
# make bench - build and run the benchmarks (Release)

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EXAMPLE ?= examples/methane_pc.txt
PACKAGES = cmake g++ make pkg-config libgtest-dev libcminpack-dev libbenchmark-dev libplplot-dev libxml2-dev

.PHONY: deps build run test bench asan clean

deps:
	@missing=""; for p in $(PACKAGES); do \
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

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVLEFIT_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVLEFIT_BENCHMARKS=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/vlefit_bench

clean:
	rm -rf $(BUILD) build-asan build-bench scratch
