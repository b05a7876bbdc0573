# Sourced by ./play and ./test: makes sure the Debian packages the build needs are present.
# As root the missing ones are installed; otherwise the one command to run is printed and we stop.
# `dustup_setup game` asks only for what the game and its resource maker build with (SDL2, ENet
# for the network module, and libpng for the converters); `dustup_setup test` adds the test and
# benchmark libraries, the reference libraries (liblz4, libopenmpt, libxmp, libvorbis,
# libsndfile) and the validators (desktop-file-utils, appstream, man-db), which only tests and
# benchmarks use, and emscripten and chromium, with which the tests build and play the
# WebAssembly build.
dustup_game_packages=(cmake make g++ pkg-config libsdl2-dev libenet-dev libpng-dev)
dustup_test_packages=(libgtest-dev libgmock-dev libbenchmark-dev
                      liblz4-dev libopenmpt-dev libxmp-dev libvorbis-dev libsndfile1-dev
                      desktop-file-utils appstream man-db emscripten chromium)

dustup_setup() {
  local wanted=("${dustup_game_packages[@]}")
  if [ "${1:-game}" = test ]; then wanted+=("${dustup_test_packages[@]}"); fi
  local missing=()
  local pkg
  for pkg in "${wanted[@]}"; do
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
