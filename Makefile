# The project's interface: deps, build, run, test, bench.
SHELL := /bin/bash
.DEFAULT_GOAL := build

PROFILE ?= dev
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
export QUORIVO_PROFILE := $(PROFILE)

# The release profile builds the application alone, hardened, without automation, test hooks or
# debug information, in its own folders: it never replaces the front end the dev build embeds.
ifeq ($(PROFILE),release)
BUILD_DIR ?= build-release
DIST_DIR := dist-release
PROFILE_CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DQUORIVO_AUTOMATION=OFF -DQUORIVO_TESTS=OFF -DQUORIVO_HARDENING=ON
else
BUILD_DIR ?= build
DIST_DIR := dist
PROFILE_CMAKE_FLAGS :=
endif

APT_PACKAGES := build-essential cmake ninja-build pkg-config git ca-certificates openssl \
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver \
  libcurl4-openssl-dev libbrotli-dev libicu-dev libssl-dev nlohmann-json3-dev libsecret-1-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth xdotool imagemagick librsvg2-bin fonts-dejavu-core \
  gnome-keyring libsecret-tools dbus-x11 \
  binutils-mingw-w64-x86-64 clang-19 libclang-rt-19-dev clang-format-19 clang-tidy-19 libpng-dev \
  nodejs npm

.PHONY: deps build frontend host run test test-unit test-frontend test-e2e test-resources bench clean dev-ca test-fuzz \
  test-format test-tidy test-sanitize test-release

deps:
	@tools/deps.sh $(APT_PACKAGES)
	npm ci --no-audit --no-fund

frontend/public/sql-wasm.wasm: node_modules/sql.js/dist/sql-wasm.wasm
	cp $< $@

# Everything the front-end build reads. The folders are listed too: adding, removing or renaming a file
# changes its folder, so that rebuilds as well. With none of them newer than the last build, it stands.
FRONTEND_INPUTS := frontend/. $(shell find frontend -mindepth 1 -not -name sql-wasm.wasm) $(wildcard config/*.json) \
  vite.config.ts vitest.config.ts tsconfig.json package.json package-lock.json \
  $(wildcard node_modules/.package-lock.json)

frontend: $(DIST_DIR)/index.html

$(DIST_DIR)/index.html: frontend/public/sql-wasm.wasm $(FRONTEND_INPUTS)
	npx tsc -p tsconfig.json
	npx vite build
	@touch $@

# Configured once per build folder and set of options; after that CMake's own build re-configures when
# one of its inputs changes (a CMakeLists, a globbed source folder, the settings file, the front end's files).
# Ninja, because its check of an unchanged tree takes a fraction of a second. A folder made by another
# generator cannot switch, so it is configured afresh (its objects are then built again once).
CONFIGURE := cmake -S . -B $(BUILD_DIR) -G Ninja -DQUORIVO_PROFILE=$(PROFILE) -DQUORIVO_DIST_DIR=$(CURDIR)/$(DIST_DIR) \
  $(PROFILE_CMAKE_FLAGS) $(CMAKE_FLAGS)
CONFIGURED := $(BUILD_DIR)/quorivo-configured.txt

host: frontend
	@if [[ ! -f $(BUILD_DIR)/CMakeCache.txt || "$$(cat $(CONFIGURED) 2>/dev/null)" != '$(CONFIGURE)' ]]; then \
	  if [[ -f $(BUILD_DIR)/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' $(BUILD_DIR)/CMakeCache.txt; then \
	    echo "$(BUILD_DIR) was made by another generator: configuring it afresh for Ninja"; \
	    rm -rf $(BUILD_DIR)/CMakeCache.txt $(BUILD_DIR)/CMakeFiles; \
	  fi; \
	  echo '$(CONFIGURE)' && $(CONFIGURE) && echo '$(CONFIGURE)' > $(CONFIGURED); \
	fi
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: frontend host

dev-ca:
	@devservices/certs.sh build/dev-ca

run: build dev-ca
	@tools/run-dev.sh $(BUILD_DIR)

test-unit: build
	tools/with-display.sh ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L unit --timeout 300

test-frontend: frontend/public/sql-wasm.wasm
	npx tsc -p e2e/tsconfig.json
	npx tsc -p devservices/auth/tsconfig.json
	npx tsc -p devservices/backend/tsconfig.json
	npx tsc -p bench/tsconfig.json
	npx eslint frontend devservices e2e bench
	npx vitest run

test-resources:
	tools/check-windows-resources.sh

test-e2e: build dev-ca
	tools/with-display.sh npx vitest run --config e2e/vitest.config.ts

test: test-format test-tidy test-unit test-frontend test-resources test-fuzz test-sanitize test-release test-e2e
	@echo "make test: all suites passed"

test-format:
	tools/check-format.sh

# clang-tidy with the checked-in .clang-tidy over the project's own C++, from the build's compile database.
test-tidy: build
	JOBS=$(JOBS) tools/tidy.sh $(BUILD_DIR)

# The unit tests again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: build
	JOBS=$(JOBS) tools/sanitize.sh

# The release build, checked: no automation or test hooks, hardened, no debug information, starts.
test-release:
	$(MAKE) build PROFILE=release BUILD_DIR=build-release JOBS=$(JOBS)
	tools/with-display.sh tools/check-release.sh build-release dist-release

bench: build
	tools/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) dist build-release dist-release

test-fuzz:
	tools/fuzz.sh
