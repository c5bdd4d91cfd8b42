# Sourced by the set-up scripts: installs the Debian packages of a list that are missing.
# As root it runs apt-get (installing only what is missing, upgrading nothing);
# as another user it prints the apt-get line to run and stops.
qv_install_missing() {
  local missing="" p
  for p in $1; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-upgrade $missing
  else
    echo "Missing packages:$missing. Install them as root with:"
    echo "apt-get install -y$missing"
    exit 1
  fi
}

# What the program needs to build and run.
QV_BUILD_PKGS="build-essential cmake ninja-build pkg-config libxml2-dev libjpeg62-turbo-dev qt6-base-dev"
