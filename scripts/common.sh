# Shared by the set-up scripts: the Debian packages the build and tests need, and their installation.

HUSHMARK_PACKAGES="cmake ninja-build g++ pkg-config libplist-dev nlohmann-json3-dev libssl-dev qt6-base-dev
qt6-svg-dev libgl-dev fonts-inter fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3 util-linux passwd
clang-14 libclang-rt-14-dev"

# Installs the packages that are missing: apt-get update once, then one apt-get install.
install_missing() {
    local missing=() package
    for package in $HUSHMARK_PACKAGES; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "missing packages: ${missing[*]}; install them as root" >&2; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Started as root: runs this script again as an ordinary user, on a copy of the sources that user owns,
# so the tests see ordinary file permissions. Prints nothing and returns when not root.
rerun_as_user() {
    [ "$(id -u)" = 0 ] || return 0
    local script=$1
    shift
    local user=${HUSHMARK_USER:-hushmark}
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
    local work
    work=$(runuser -u "$user" -- mktemp -d /tmp/hushmark-work-XXXXXX)
    tar -C "$HUSHMARK_TOP" --exclude=./.git --exclude='./build*' -cf - . | runuser -u "$user" -- tar -C "$work" -xf -
    echo "running as $user in $work"
    exec runuser -u "$user" -- env HOME="$(getent passwd "$user" | cut -d: -f6)" "$work/scripts/$script" "$@"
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
