# Shared set-up for the scripts in this folder: installs the Debian packages
# the build needs when they are missing (with sudo when not root) and
# configures and builds a build tree. Sourced, not run.

TARGETDB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

TARGETDB_PACKAGES=(build-essential cmake pkg-config libxerces-c-dev libgtest-dev libgmock-dev
    libcli11-dev nlohmann-json3-dev clang libclang-rt-14-dev valgrind unzip
    python3 python3-pytest python3-setuptools python3-wheel python3-pip)

targetdb_install_packages() {
    local missing=() p
    for p in "${TARGETDB_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq >&2 || true
    $sudo apt-get install -y -qq "${missing[@]}" >&2
}

# targetdb_build DIR [cmake options...]: configure (again, so that the given
# options always hold; it takes a fraction of a second), then build. The
# compiler is chosen on the first configuration only (CC and CXX in the
# environment).
targetdb_build() {
    local dir="$1"; shift
    cmake -S "$TARGETDB_ROOT" -B "$dir" "$@" >&2
    cmake --build "$dir" -j "${TARGETDB_JOBS:-$(nproc)}" >&2
}
