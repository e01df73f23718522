# The two commands: `make test` and `make demo`. Each installs what it needs.
.PHONY: tray-shots test test-steps docs-check demo deps deps-linux test-linux test-asan test-tsan test-fuzz test-windows build-windows run-windows-tests reproducible package fuzz soak sample-page cpu-share cpu-share-wine huge-server resident ab-compare bench clean

JOBS ?= $(shell nproc)

deps:
	@scripts/install-deps.sh

deps-linux:
	@scripts/install-deps.sh --linux-only

# The user's own settings and log are fingerprinted first and compared
# last: no test may touch them. Nor may any test ask the user's TeamSpeak:
# the whole run happens inside scripts/port-watch.py, which listens on
# 25639 and 5899 from start to end and fails the run on any connection.
test: deps
	@mkdir -p build && scripts/user-files.sh save build/user-files.before
	@scripts/port-watch.py --log build/port-watch.log -- $(MAKE) --no-print-directory test-steps
	@scripts/user-files.sh check build/user-files.before

# The docs first; then the stages of test-linux, test-windows, test-asan,
# test-tsan, test-fuzz and reproducible in that order, each stage's tests
# running while the next one compiles (scripts/test-stages.sh, which has
# the same steps as the targets below: change them together).
test-steps:
	@$(MAKE) --no-print-directory docs-check
	@scripts/test-stages.sh $(JOBS)

test-linux:
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS)
	ctest --preset linux -j $(JOBS)

# The Linux tests again under address, undefined-behaviour and leak
# sanitizers (options in the preset); the stand-ins carry the same flags.
test-asan:
	cmake --preset linux-asan >/dev/null
	cmake --build --preset linux-asan -j $(JOBS)
	ctest --preset linux-asan -j $(JOBS)

# The tests in which threads meet, and a short soak, under ThreadSanitizer;
# only what they need is built.
test-tsan:
	cmake --preset linux-tsan >/dev/null
	cmake --build --preset linux-tsan -j $(JOBS) --target murmurel_tests murmurel_soak
	ctest --preset linux-tsan -j $(JOBS)

# Every fuzz target once over its seed corpus (libFuzzer build, clang).
test-fuzz:
	cmake --preset linux-fuzz >/dev/null
	cmake --build --preset linux-fuzz -j $(JOBS) --target murmurel_fuzz_targets
	ctest --preset linux-fuzz -j $(JOBS)

# make fuzz SECONDS=N: each fuzz target for N seconds; prints executions
# and findings. JOBS bounds the build's jobs.
SECONDS ?= 60
fuzz: deps-linux
	@JOBS=$(JOBS) scripts/fuzz.sh $(SECONDS)

# Every command in a code block of README.md and docs/ is a make target or
# a script of ours, and every file they name exists.
docs-check:
	@python3 scripts/docs-check.py

# make soak PASSES=N SEED=S: the applet's whole loop for N passes (default
# a million) with churn, LCD faults and a replaced clock, first in the plain
# build (resident memory), then in the sanitizer build (no report, heap);
# prints the figures and fails on any broken check.
PASSES ?= 1000000
SEED ?= 1
soak: deps-linux
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target murmurel_soak
	build/linux/bin/murmurel_soak $(PASSES) $(SEED)
	cmake --preset linux-asan >/dev/null
	cmake --build --preset linux-asan -j $(JOBS) --target murmurel_soak
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 build/linux-asan/bin/murmurel_soak $(PASSES) $(SEED)

test-windows: build-windows
	@$(MAKE) --no-print-directory run-windows-tests

build-windows:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

# One fresh Wine prefix for the whole run, removed afterwards.
run-windows-tests:
	@prefix=$$(mktemp -d /tmp/murmurel-wine.XXXXXX); \
	WINEPREFIX=$$prefix ctest --preset windows -j $(JOBS); rc=$$?; \
	WINEPREFIX=$$prefix wineserver -k >/dev/null 2>&1; rm -rf $$prefix; exit $$rc

# murmurel.exe built twice, in two build folders (the windows preset's and
# one of the program alone): both builds, as linked and as stripped for the
# package, must be the same bytes.
reproducible:
	scripts/check-reproducible.sh $(JOBS)

# The screenshots of the notification area in docs/: the Wine test of the
# icon, in Wine's own taskbar on a virtual display, writes them.
tray-shots: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target murmurel_tray_e2e
	scripts/tray-e2e.sh build/windows/bin/murmurel_tray_e2e.exe docs

# The Windows ZIP and the installer beside it (the build makes the MSI):
# build/windows/package/Murmurel-<version>-win32.zip and .msi
package: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	cpack --preset windows

# make demo CLIENT=ts3 or CLIENT=ts5: through the ClientQuery or the Remote
# Apps simulator instead.
demo: deps-linux
	@CLIENT=$(CLIENT) scripts/demo.sh

# A PNG of a sample page drawn by the LCD kit: build/linux/sample-page.png
sample-page: deps-linux
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target lcdui_sample
	build/linux/bin/lcdui_sample build/linux/sample-page.png

# make cpu-share SECONDS=N: the running applet's share of one core on a
# busy server (against the stand-ins), measured over N seconds (default 60);
# CLIENT=ts3 over the ClientQuery simulator instead.
cpu-share: deps-linux
	@CLIENT=$(CLIENT) scripts/cpu-share.sh $(SECONDS)

# make huge-server CLIENTS=N SECONDS=S: the applet's resident memory, the
# auth requests and the page against a Remote Apps server of N clients.
huge-server: deps-linux
	@scripts/huge-server.sh $(or $(CLIENTS),30000) $(or $(SECONDS),60)

# make resident SECONDS=N: the applet's resident memory, idle and at its
# highest, while each hostile local peer works on its browser mirror for N
# seconds (default 10).
resident: deps-linux
	@scripts/resident-under-peers.py $(SECONDS)

# make bench: the pass and page benchmarks of the Linux build and of the
# Windows build under Wine, one after the other on one core.
bench: deps
	@scripts/bench-both.sh

# make cpu-share-wine SECONDS=N: murmurel.exe under Wine above a Sleep(50)
# program under Wine, beside the Linux applet above sleep_floor, side by
# side on one core (CORE, default 3).
CORE ?= 3
cpu-share-wine: deps
	@scripts/cpu-share-wine.py --seconds $(SECONDS) --core $(CORE)

# make ab-compare BASE=COMMIT: the same seeded scenarios through an older
# commit's applet and this one's, compared pass by pass.
BASE ?= bf2a418
ab-compare: deps-linux
	@scripts/ab-compare.sh $(BASE)

clean:
	rm -rf build
