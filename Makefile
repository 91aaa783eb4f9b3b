# Entry points: `make run` builds and runs the golden suite against the stand-in tool,
# `make test` builds everything and runs every test.
BUILD ?= target/debug
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: run test build configure setup format check-format sanitize-asan sanitize-tsan clean

setup:
	@./scripts/setup

# Configured on every call, so the flags given now are the flags the tree builds with (a cached
# tree would otherwise keep, or silently drop, what an earlier call set). Quick when nothing
# changed.
configure: | setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD)

run: build
	$(BUILD)/golden_tarv

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)

format:
	./scripts/check-format --fix

check-format: | setup
	./scripts/check-format

# Sanitizer trees live beside the normal one; their suites run the stand-in of their own tree.
sanitize-asan: build
	$(MAKE) test BUILD=target/asan CMAKE_FLAGS="-DTARV_SANITIZE=address,undefined"

sanitize-tsan: build
	$(MAKE) test BUILD=target/tsan CMAKE_FLAGS="-DTARV_SANITIZE=thread"

clean:
	rm -rf target
