#!/usr/bin/env bash
# The automation build of the window exists only for this step: WebKitWebDriver drives it.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/automation -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVIX_AUTOMATION=ON -DOLVIX_BENCH=OFF -DOLVIX_WERROR=ON >/dev/null
cmake --build build/automation -j "$(nproc)" --target corvanti-olvix-automation
ctest --test-dir build/automation -R '^app_gui_webdriver$' --output-on-failure
