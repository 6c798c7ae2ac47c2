# Sourced by the CI scripts: install_missing PACKAGE... installs the Debian
# packages named (none: nothing to do), as root only; otherwise it says so
# and stops the script.
install_missing() {
  [ $# -gt 0 ] || return 0
  echo "Installing: $*"
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): run as root to install $*" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "$@"
}
