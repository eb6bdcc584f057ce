# Shared by the set-up scripts: the Debian packages, by what needs them, and their installation. Each
# script installs the sets it uses; .ci/run runs every script, so a fresh machine gets them all.

# Configuring and building the programs.
HUSHMARK_BUILD_PACKAGES="cmake ninja-build g++ pkg-config libplist-dev nlohmann-json3-dev libssl-dev"
# The window module.
HUSHMARK_WINDOW_PACKAGES="qt6-base-dev qt6-svg-dev libgl-dev fonts-inter fonts-dejavu-core"
# The tests (python3 checks a JSON output; Xvfb and xauth give the window a real X server, openbox a
# window manager on it).
HUSHMARK_TEST_PACKAGES="libgtest-dev libgmock-dev xvfb xauth openbox python3"
# The benchmarks; gdu is what the cold disk-space scan is measured against.
HUSHMARK_BENCH_PACKAGES="libbenchmark-dev gdu"
# The fuzz targets: clang with libFuzzer and the sanitizers' runtime.
HUSHMARK_FUZZ_PACKAGES="clang-14 libclang-rt-14-dev"
# The format check.
HUSHMARK_FORMAT_PACKAGES="clang-format git"
# runuser and useradd, for the switch to an ordinary user when a script is started as root.
HUSHMARK_USER_PACKAGES="util-linux passwd"

# Installs those of the packages named that are missing, in one apt-get run whose output goes to a log;
# prints one line, and the end of the log if it fails.
install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "missing packages: ${missing[*]}; install them as root" >&2; exit 1; }
        sudo=(sudo)
    fi
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/hushmark-packages-XXXXXX.log")
    echo "installing Debian packages (the log is $log): ${missing[*]}"
    if ! { "${sudo[@]}" apt-get update &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    } >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "installing the packages failed; the whole log is $log" >&2
        exit 1
    fi
}

# Started as root: runs this script again as an ordinary user, on a copy of the sources that user owns,
# so the tests see ordinary file permissions, then removes the copy and its build (a gigabyte or more)
# and exits with that run's status; with --keep (the demo, to go on by hand) the copy stays. Prints
# nothing and returns when not root.
rerun_as_user() {
    [ "$(id -u)" = 0 ] || return 0
    local keep=false
    if [ "$1" = --keep ]; then
        keep=true
        shift
    fi
    local script=$1
    shift
    local user=${HUSHMARK_USER:-hushmark}
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
    local work
    work=$(runuser -u "$user" -- mktemp -d /tmp/hushmark-work-XXXXXX)
    tar -C "$HUSHMARK_TOP" --exclude=./.git --exclude='./build*' -cf - . | runuser -u "$user" -- tar -C "$work" -xf -
    echo "running as $user in $work"
    local home
    home=$(getent passwd "$user" | cut -d: -f6)
    if $keep; then
        exec runuser -u "$user" -- env HOME="$home" "$work/scripts/$script" "$@"
    fi
    trap "rm -rf '$work'" EXIT
    local status=0
    runuser -u "$user" -- env HOME="$home" "$work/scripts/$script" "$@" || status=$?
    exit "$status"
}

# Configures and builds warning-free into the folder given: every target, or those after --target.
# Other arguments are configure options.
build_into() {
    local build=$1 options=() targets=()
    shift
    while [ $# -gt 0 ]; do
        if [ "$1" = --target ]; then
            shift
            targets=("$@")
            break
        fi
        options+=("$1")
        shift
    done
    cmake -S "$HUSHMARK_TOP" -B "$build" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${options[@]}" &&
        cmake --build "$build" ${targets[@]+--target "${targets[@]}"}
}
