#include "olvix/app/fit.hpp"

namespace olvix::app {

Fit fit_to_screen(const FitQuery& query) {
  if (!query.monitor || !query.inner_width_px || !query.inner_height_px) return Fit::keep;
  const auto& monitor = *query.monitor;
  double scale_w = query.scale_for_width.value_or(monitor.scale);
  double scale_h = query.scale_for_height.value_or(monitor.scale);
  double w = *query.inner_width_px / scale_w;
  double h = *query.inner_height_px / scale_h;
  double mw = monitor.work_width_px / monitor.scale;
  double mh = monitor.work_height_px / monitor.scale;
  // Written so that a NaN anywhere fails the test and maximizes.
  bool fits = (w + 60 <= mw) && (h + 60 <= mh);
  return fits ? Fit::keep : Fit::maximize;
}

}  // namespace olvix::app
