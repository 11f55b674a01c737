#!/usr/bin/env bash
# The page: type check, the plain-text check, Vitest in two time zones, the build and
# check-dist, and that the committed THIRD-PARTY.md is the one the locked packages give.
set -euo pipefail
cd "$(dirname "$0")/../../ui"

echo "-- type check"
npx tsc --noEmit -p tsconfig.json
echo "-- plain text"
node tools/check-plain-text.mjs
for zone in UTC Asia/Vladivostok; do
  echo "-- vitest (TZ=$zone)"
  TZ=$zone npx vitest run
done
echo "-- build"
dist=$(mktemp -d)
trap 'rm -rf "$dist"' EXIT
OLVIX_UI_DIST="$dist" npx vite build --logLevel warn
echo "-- check-dist"
node tools/check-dist.mjs "$dist"
echo "-- third-party notices"
node tools/third-party.mjs --check
