#!/usr/bin/env bash
# Screenshots of the real windows: builds the screenshot suite, which starts an Xvfb server and a
# window manager (openbox) of its own, shows a form with every kind of control, the message
# dialogs, each system box and the uploader's window, checks that no caption is cut short, and
# saves the pictures: each window in its window manager's frame (NAME.png) and the whole screen
# (NAME-screen.png), in Bulgarian as the program shows them.
#   tools/screenshots.sh [build-dir]     (default: build/screenshots under the checkout)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/screenshots}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" --target qt_screenshot_tests -j4
export LSAN_OPTIONS="suppressions=$root/tests/qt/lsan.supp"
status=0
"$build/tests/qt/qt_screenshot_tests" --gtest_color=no || status=$?
echo "screenshots: $build/screenshots"
ls "$build/screenshots"
exit $status
