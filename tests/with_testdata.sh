#!/bin/sh
# with_testdata.sh DIR KINDS COMMAND...: runs COMMAND when the folder of third-party test files
# ($DUSTUP_TESTDATA when set, else DIR, the build's setting) holds every folder of KINDS (a
# comma-separated list such as wav,xm). When one is missing the test is skipped (exit 77, the
# tests' SKIP_RETURN_CODE) with one line naming it, or fails under DUSTUP_REQUIRE_TESTDATA=1.
# An argument that begins with @TESTDATA@ names a file in that folder.
dir=${DUSTUP_TESTDATA:-$1}
kinds=$2
shift 2
for kind in $(echo "$kinds" | tr , ' '); do
  if [ ! -d "$dir/$kind" ]; then
    echo "the third-party test files are missing: no folder $dir/$kind (DUSTUP_TESTDATA names the folder that holds bmp/, wav/, xm/ and xm-bad/)"
    if [ "${DUSTUP_REQUIRE_TESTDATA:-}" = 1 ]; then exit 1; fi
    exit 77
  fi
done
for arg; do
  shift
  case $arg in
    @TESTDATA@*) set -- "$@" "$dir${arg#@TESTDATA@}" ;;
    *) set -- "$@" "$arg" ;;
  esac
done
exec "$@"
