#!/usr/bin/env bash
# Checks the committed map assets (glyphs, sprite, stand-in overview map, the PMTiles writer's
# fixtures) with the asset tools' own node tests. Nothing is regenerated here.
set -euo pipefail
cd "$(dirname "$0")/../../ui/tools"
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
node --test tests/
