# Entry points: `make run` builds and runs the golden suite against the stand-in tool,
# `make test` builds everything and runs every test.
BUILD ?= target/debug
CMAKE_FLAGS ?=

.PHONY: run test build setup sanitize-asan sanitize-tsan clean

setup:
	@./scripts/setup

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	$(BUILD)/golden_tarv

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 600

# Sanitizer trees live beside the normal one; the default tool path still points at target/debug.
sanitize-asan: build
	$(MAKE) test BUILD=target/asan CMAKE_FLAGS="-DTARV_SANITIZE=address,undefined"

sanitize-tsan: build
	$(MAKE) test BUILD=target/tsan CMAKE_FLAGS="-DTARV_SANITIZE=thread"

clean:
	rm -rf target
