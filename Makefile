# Lens Flare — the two set-up commands (demo, test) and a few for developers.
JOBS ?= $(shell nproc)
DEMO := lensflare-demo.png

.PHONY: demo test bench golden format clean linux windows install install-gimp install-gegl fuzz

# Only the program and the module: the demo needs neither the tests nor their libraries.
demo:
	tools/install-deps demo
	cmake --preset linux -DLENSFLARE_TESTS=OFF -DLENSFLARE_BENCHMARKS=OFF >/dev/null
	cmake --build --preset linux -j $(JOBS) --target lensflare LensFlare
	dist/linux/bin/lensflare --scene 960x600 $(DEMO)
	@echo "wrote $(DEMO)"

test:
	tools/install-deps test
	tools/check-sources
	$(MAKE) --no-print-directory linux
	ctest --preset linux -j $(JOBS)
	cmake --preset linux-asan >/dev/null
	cmake --build --preset linux-asan -j $(JOBS)
	ctest --preset linux-asan -j $(JOBS)
	tools/run-fuzz smoke
	cmake --preset linux-tsan >/dev/null
	cmake --build --preset linux-tsan -j $(JOBS)
	ctest --preset linux-tsan -j $(JOBS)
	$(MAKE) --no-print-directory windows
	tools/run-windows-tests -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS, all at once; see tools/run-fuzz.
FUZZ_SECONDS ?= 600
fuzz:
	tools/install-deps test
	tools/run-fuzz run $(FUZZ_SECONDS)

bench:
	tools/install-deps test
	$(MAKE) --no-print-directory linux
	tools/run-benchmarks build/linux/bench

# Rewrites the reference images of tests/golden from the current build; only on purpose.
golden:
	$(MAKE) --no-print-directory linux
	LENSFLARE_UPDATE_GOLDEN=1 ctest --preset linux -R '^lens_golden_test$$'

linux:
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS)

windows:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

# make install PREFIX=DIR: the program, the module and the support library in DIR/bin and
# DIR/lib (the layout of dist/linux, so the program finds its module), and the manual page.
PREFIX ?= /usr/local
install: linux
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/lib $(DESTDIR)$(PREFIX)/share/man/man1
	install -m 755 dist/linux/bin/lensflare $(DESTDIR)$(PREFIX)/bin/
	install -m 644 dist/linux/lib/LensFlare.so dist/linux/lib/libPLUGIN.so $(DESTDIR)$(PREFIX)/lib/
	install -m 644 dist/linux/share/man/man1/lensflare.1 $(DESTDIR)$(PREFIX)/share/man/man1/

# The GIMP 2.10 plug-in with the module and the support library beside it, in the profile's
# plug-ins folder: $GIMP2_DIRECTORY when set, else ~/.config/GIMP/2.10.
install-gimp: linux
	tools/install-gimp-plugin

# The GEGL operation lensflare:flare (GIMP 3's filters, GIMP 2.10's GEGL tool, the gegl command)
# with the module and the support library: into the first folder of $GEGL_PATH when set, else
# ~/.local/share/gegl-0.4/plug-ins.
install-gegl: linux
	tools/install-gegl-plugin

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build dist $(DEMO)
