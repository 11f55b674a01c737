#!/usr/bin/env bash
# The journeys through the real window, in the automation build that 40-webdriver.sh made.
set -euo pipefail
cd "$(dirname "$0")/../.."
OLVIX_E2E_BUILD=build/automation scripts/e2e
