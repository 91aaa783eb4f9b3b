# Entry points: `make run` builds and runs the golden suite against the stand-in tool,
# `make test` builds everything and runs every test, `make bless` rewrites the golden files that
# do not hold with what the tool does, `make accept` takes the pending files a
# `TARV_GOLDEN=new` run left; `make focus` builds and runs one test binary under a filter.
BUILD ?= target/debug
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

GOLDEN_DIR := tests/golden/tarv
TIMINGS_FILE := timings.jsonl

.PHONY: run test build configure setup format check-format sanitize-asan sanitize-tsan clean \
  bless accept focus timings

setup:
	@./scripts/setup

# Configured on every call, so the flags given now are the flags the tree builds with (a cached
# tree would otherwise keep, or silently drop, what an earlier call set). Quick when nothing
# changed.
configure: | setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD)

# Only the suite and the stand-in it runs: the test binaries take several times as long.
run: configure
	cmake --build $(BUILD) --target golden_tarv tarv
	$(BUILD)/golden_tarv

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)

# The fast loop for one area: one test binary (runner_tests or suite_tests) and what it runs,
# built alone, then only the tests the GoogleTest filter names:
#   make focus BINARY=suite_tests FILTER='Transcript*'
BINARY ?= suite_tests
FILTER ?= *
focus: configure
	cmake --build $(BUILD) --target $(BINARY)
	$(BUILD)/$(BINARY) --gtest_filter='$(FILTER)'

# Runs the whole suite and writes each case's duration to the committed timings file, merged
# with what it held (README: Records of runs). Commit the file when it changes.
timings: configure
	cmake --build $(BUILD) --target golden_tarv tarv
	TARV_TEST_WRITE_TIMINGS=$(GOLDEN_DIR)/$(TIMINGS_FILE) $(BUILD)/golden_tarv

# Against the tool TARV_BINARY names, when it is set; checks that no file holds still fail.
bless: build
	TARV_GOLDEN=overwrite $(BUILD)/golden_tarv

# Each <file>.new replaces <file>, one rename at a time. Only a regular file is taken: a link
# would put what it points at under the golden name. A <file>.new that is refused or cannot be
# moved (over a directory, say) stays where it is, the others are still taken, and the status
# says that something was left.
accept:
	@status=0; \
	for pending in $(GOLDEN_DIR)/*.new; do \
	  [ -e "$$pending" ] || [ -L "$$pending" ] || continue; \
	  golden="$${pending%.new}"; \
	  if [ -L "$$pending" ] || [ ! -f "$$pending" ]; then \
	    echo "not accepted: $$pending is not a regular file" >&2; status=1; \
	  elif mv -f -T -- "$$pending" "$$golden"; then \
	    echo "accepted $$golden"; \
	  else \
	    echo "not accepted: $$pending could not be moved over $$golden" >&2; status=1; \
	  fi; \
	done; \
	exit $$status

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
