// quality.hpp: whether one reading can be relied on as a measurement of the ground below.
#pragma once

#include <cstdint>

#include "olvix/core/json.hpp"
#include "olvix/core/measurement.hpp"
#include "olvix/core/settings.hpp"

namespace olvix::quality {

// The verdict on one reading. The declaration order is the JSON order of the summary's
// counters, not the order in which `judge` runs its tests.
enum class Quality : std::uint8_t { ok, no_reflection, weak_signal, too_far, poor_fix, on_ground };

// Runs the tests in the order on_ground, no_reflection, weak_signal, too_far, poor_fix; the
// first that matches decides. An absent setting switches its test off, an absent reading value
// never fails a test, and a NaN on either side of a comparison passes it. Pure, never fails.
Quality judge(const measurement::Measurement& m, const settings::QualitySettings& s);

// "ok", "no_reflection", ...
const char* quality_name(Quality q);
void write(json::Writer& w, Quality q);

}  // namespace olvix::quality
