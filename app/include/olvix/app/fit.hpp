// fit.hpp: whether the window at its configured size fits its monitor's work area.
#pragma once

#include <optional>

namespace olvix::app {

// What the window system told; a query that failed is none.
struct FitQuery {
  struct Monitor {
    double work_width_px = 0;   // physical pixels
    double work_height_px = 0;
    double scale = 1;
  };
  std::optional<Monitor> monitor;
  std::optional<double> inner_width_px;   // physical pixels
  std::optional<double> inner_height_px;
  std::optional<double> scale_for_width;  // the window's scale factor, asked twice
  std::optional<double> scale_for_height;
};

enum class Fit { keep, maximize };

// keep when the logical inner size plus 60 px each way fits the logical work area; a failed
// query keeps the window; a NaN comparison counts as not fitting.
Fit fit_to_screen(const FitQuery& query);

}  // namespace olvix::app
