#!/usr/bin/env bash
# The survey map in headless Chromium over the stand-in base map: labels and town icons drawn,
# the survey layers over them, the banner at zoom 10, snapshot() a JPEG. Screenshots go to
# build/e2e-map/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
npx tsc --noEmit -p e2e-map/tsconfig.json
node e2e-map/run.mjs
