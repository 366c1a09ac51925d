# The two commands of the README: `make play` and `make test`. Everything else is for developers.
JOBS ?= $(shell nproc)
# Much of the suite waits (on sockets, child processes and paced clocks) rather than computes,
# so the tests run two more at once than there are jobs.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
TEST_BUILD := build/test
RELEASE_BUILD := build/release

.PHONY: play test setup release test-build bench fuzz clean

setup:
	@bash tools/setup.sh

$(RELEASE_BUILD)/build.ninja:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_BENCH=ON

$(TEST_BUILD)/build.ninja:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_TESTS=ON

release: setup $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

test-build: setup $(TEST_BUILD)/build.ninja
	cmake --build $(TEST_BUILD) -j $(JOBS)

play: release
	@bash tools/play.sh $(RELEASE_BUILD)

test: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

bench: release
	@bash tools/bench.sh $(RELEASE_BUILD)

clean:
	rm -rf build
