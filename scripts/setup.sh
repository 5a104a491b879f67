# Shared set-up of run.sh and test.sh: the Debian packages the build and the
# tests need, installed when missing (as root), and the configure step.
# Sourced, not run.

korvane_packages=(
    cmake g++ ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-svg-dev
    libgl-dev
    binutils gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi llvm
    gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf gcc-avr avr-libc binutils-avr
    stm32flash socat
    zlib1g-dev
)
# The Windows syntax check of test.sh needs mingw-w64's compiler and headers.
korvane_windows_packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
)
# The fuzz targets need clang with libFuzzer's runtime.
korvane_fuzz_packages=(
    clang libclang-rt-dev
)
# Node and npm run the esptool-js check; a machine whose Node came from
# elsewhere (with its own npm) keeps it.
command -v npm >/dev/null 2>&1 || korvane_packages+=(nodejs npm)

korvane_ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

korvane_jobs() {
    nproc 2>/dev/null || echo 4
}

# korvane_configure <build dir> [cmake options...]
korvane_configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}
