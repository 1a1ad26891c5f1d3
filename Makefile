# Kelmo: make run shows a sample object, make test runs every test, make bench measures.
BUILD ?= build
JOBS ?= $(shell nproc)
OBJECT ?= data/torus.lwo

PREFIX ?=

# The paths reach the recipes through the environment ("$$BUILD"), so that any path, spaces
# and quotes included, is passed as it was given, relative or absolute.
export OBJECT BUILD PREFIX DESTDIR

.PHONY: all deps build run test bench asan tsan install package clean

all: build

deps:
	@scripts/deps

build: deps
	@cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build "$$BUILD" -j$(JOBS)

# The programs of the build folder find the source tree's texture themselves.
run: build
	"$$BUILD/kelmo" "$$OBJECT"

test: build
	cd "$$BUILD" && ctest --output-on-failure -j$(JOBS)

bench: deps
	@cmake -S . -B "$$BUILD-bench" -DCMAKE_BUILD_TYPE=Release -DKELMO_BENCH=ON -DKELMO_TESTS=OFF >/dev/null
	@cmake --build "$$BUILD-bench" -j$(JOBS) --target kelmo-bench
	"$$BUILD-bench/kelmo-bench" $(BENCHFLAGS)

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	@cmake -S . -B "$$BUILD-asan" -DCMAKE_BUILD_TYPE=Debug -DKELMO_SANITIZE=ON -DKELMO_SDL=OFF >/dev/null
	@cmake --build "$$BUILD-asan" -j$(JOBS)
	cd "$$BUILD-asan" && ctest --output-on-failure -j$(JOBS)

# The tests of what the threads share, under ThreadSanitizer: tests/tsan/run builds and runs them.
tsan: deps
	@cmake -S . -B "$$BUILD-tsan" -DCMAKE_BUILD_TYPE=Debug -DKELMO_TSAN=ON -DKELMO_SDL=OFF >/dev/null
	JOBS=$(JOBS) tests/tsan/run "$$BUILD-tsan"

# Into CMAKE_INSTALL_PREFIX (/usr/local unless configured otherwise), or PREFIX when given;
# DESTDIR is put in front of either.
install: build
	cmake --install "$$BUILD" $(if $(PREFIX),--prefix "$$PREFIX")

# The Debian package of the same build: BUILD/kelmo_<version>_<arch>.deb.
package: build
	@scripts/deps --package
	cd "$$BUILD" && cpack -G DEB

clean:
	rm -rf "$$BUILD" "$$BUILD-bench" "$$BUILD-asan" "$$BUILD-tsan"
