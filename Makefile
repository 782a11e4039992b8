# The two set-up commands: `make run` and `make test` (see README.md).
BUILD_RELEASE ?= build/release
BUILD_CI ?= build/ci
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/hello.vyl

.PHONY: deps run test release bench compare clean

deps:
	scripts/install-deps --test

release: deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVYL_TESTS=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target vyl

run: release
	$(BUILD_RELEASE)/src/vyl eval $(EXAMPLE)

test: deps
	cmake -S . -B $(BUILD_CI) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYL_SANITIZE=ON -DVYL_BENCH=ON
	cmake --build $(BUILD_CI) -j $(JOBS)
	cd $(BUILD_CI) && ctest --output-on-failure -j $(JOBS)

bench:
	scripts/install-deps --bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVYL_TESTS=OFF -DVYL_BENCH=ON
	cmake --build build/bench -j $(JOBS)

compare: release
	scripts/install-deps --bench
	bench/compare/run.py --vyl $(BUILD_RELEASE)/src/vyl --write-readme

clean:
	rm -rf build
