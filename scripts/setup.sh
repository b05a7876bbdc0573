# Sourced by ./play and ./test: makes sure the Debian packages the build needs are present.
# As root the missing ones are installed; otherwise the one command to run is printed and we stop.
# The reference libraries (liblz4, libopenmpt, libxmp, libvorbis, libsndfile) and the validators
# (desktop-file-utils, appstream, man-db) are used only by tests and benchmarks; the game links SDL2,
# and ENet in its network module.
dustup_packages=(cmake make g++ pkg-config libsdl2-dev libenet-dev libgtest-dev libgmock-dev libbenchmark-dev
                 libpng-dev liblz4-dev libopenmpt-dev libxmp-dev libvorbis-dev libsndfile1-dev
                 desktop-file-utils appstream man-db)

dustup_setup() {
  local missing=()
  local pkg
  for pkg in "${dustup_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/dev/null ||
      { apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/dev/null; } ||
      { echo "apt-get install failed" >&2; exit 1; }
  else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# DUSTUP_JOBS caps the parallel jobs of ./play and ./test (every core otherwise).
dustup_jobs() {
  if [ -n "${DUSTUP_JOBS:-}" ]; then echo "$DUSTUP_JOBS"; else nproc 2>/dev/null || echo 2; fi
}
