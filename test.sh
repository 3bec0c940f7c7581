#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux program's, then the Windows
# program's, cross-built here and run under Wine (tools/windows/test.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/bootstrap.sh"
status=0
(cd "$here/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=1
"$here/tools/windows/test.sh" || status=1
exit $status
