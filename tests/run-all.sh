#!/bin/bash
# Runs the whole test suite on both builds, with warnings as errors:
#   native  - 64-bit Linux, AddressSanitizer + UndefinedBehaviorSanitizer
#   windows - 32-bit, cross-compiled with mingw-w64, run under Wine
# then builds the libFuzzer targets (clang) and runs each over its seed
# corpus once. On a fresh Debian machine it first installs what it needs
# (as root). Exits non-zero when any test of either build fails.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
jobs=$(nproc 2>/dev/null || echo 2)
export DEBIAN_FRONTEND=noninteractive

log() { printf '\n=== %s\n' "$*"; }

install_deps() {
    local need=()
    for pkg in cmake g++ make googletest g++-mingw-w64-i686-posix \
               gcc-mingw-w64-i686-posix wine wine32:i386 clang \
               libclang-rt-dev python3 libedit-dev; do
        dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
    done
    [ ${#need[@]} -eq 0 ] && return 0
    log "installing: ${need[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
    fi
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null
}

native() {
    log "native build (ASan + UBSan)"
    cmake -S "$top" -B "$build/native-asan" -DJIX_SANITIZE=ON \
          -DJIX_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null || return 1
    cmake --build "$build/native-asan" -j"$jobs" || return 1
    log "native tests"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        timeout 1800 ctest --test-dir "$build/native-asan" --output-on-failure \
            --timeout 900 -j"$jobs"
}

wine_prefix() {
    export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all JIX_WINEPREFIX="$build/wineprefix"
    if [ ! -f "$WINEPREFIX/.jix-ready" ]; then
        log "creating the Wine prefix"
        mkdir -p "$WINEPREFIX"
        timeout 300 wineboot -i </dev/null >/dev/null 2>&1
        # Headless: the null graphics driver lets hidden windows exist.
        timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics \
            /d null /f </dev/null >/dev/null 2>&1
        timeout 60 wineserver -w </dev/null >/dev/null 2>&1
        touch "$WINEPREFIX/.jix-ready"
    fi
    # Start the server and Wine's own services now, detached from every pipe
    # of ours: test programs then attach to them. Services started by the
    # first test would inherit the test runner's output pipes and keep it
    # waiting for ever.
    (wineserver -p </dev/null >/dev/null 2>&1 &)
    timeout 120 wineboot </dev/null >/dev/null 2>&1
}

windows() {
    log "windows build (mingw-w64, 32-bit)"
    cmake -S "$top" -B "$build/windows" \
          -DCMAKE_TOOLCHAIN_FILE="$top/win/mingw-toolchain.cmake" \
          -DJIX_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null || return 1
    cmake --build "$build/windows" -j"$jobs" || return 1
    wine_prefix
    log "windows tests (Wine)"
    timeout 1800 ctest --test-dir "$build/windows" --output-on-failure \
        --timeout 900 -j"$jobs"
    local rc=$?
    timeout 30 wineserver -k </dev/null >/dev/null 2>&1
    return $rc
}

# The fuzz targets must build, and every seed must still pass its checks.
fuzz() {
    log "fuzz targets (clang, libFuzzer): build and replay the seed corpora"
    cmake -S "$top" -B "$build/fuzz" -DJIX_FUZZ=ON -DJIX_TESTS=OFF \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
          -DCMAKE_BUILD_TYPE=Debug >/dev/null || return 1
    if ! cmake --build "$build/fuzz" --target fuzz -j"$jobs" \
            >"$build/fuzz/build.log" 2>&1; then
        tail -40 "$build/fuzz/build.log"
        return 1
    fi
    local rc=0 corpus name
    for corpus in "$top"/tests/fuzz/*_corpus; do
        name=$(basename "$corpus" _corpus)
        if timeout 300 "$build/fuzz/bin/${name}_fuzz" -runs=0 "$corpus" \
               >"$build/fuzz/$name.log" 2>&1; then
            echo "$name: seeds pass"
        else
            echo "$name: FAILED (see $build/fuzz/$name.log)"
            rc=1
        fi
    done
    return $rc
}

verdict() { [ "$1" -eq 0 ] && echo passed || echo FAILED; }

start=$(date +%s)
install_deps || { echo "could not install the dependencies"; exit 1; }
native; native_rc=$?
windows; windows_rc=$?
fuzz; fuzz_rc=$?
log "native: $(verdict $native_rc), windows: $(verdict $windows_rc)," \
    "fuzz seeds: $(verdict $fuzz_rc), $(( $(date +%s) - start ))s"
[ $native_rc -eq 0 ] && [ $windows_rc -eq 0 ] && [ $fuzz_rc -eq 0 ]
