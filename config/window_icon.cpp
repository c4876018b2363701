#include "config/window_icon.h"

namespace lrv::config {

namespace {

// A rounded teal square with a white rising line: drawn once at compile time.
constexpr WindowIcon draw_icon() {
  WindowIcon px{};
  for (int y = 0; y < icon_size; ++y) {
    for (int x = 0; x < icon_size; ++x) {
      unsigned char* p = &px[static_cast<std::size_t>((y * icon_size + x) * 4)];
      int dx = x < 6 ? 6 - x : x > 25 ? x - 25 : 0;
      int dy = y < 6 ? 6 - y : y > 25 ? y - 25 : 0;
      bool inside = dx * dx + dy * dy <= 36;
      int line_y = 24 - (x * 16) / 31;
      bool on_line = x >= 5 && x <= 26 && (y - line_y) * (y - line_y) <= 2;
      p[0] = on_line ? 255 : 18;
      p[1] = on_line ? 255 : 132;
      p[2] = on_line ? 255 : 130;
      p[3] = inside ? 255 : 0;
    }
  }
  return px;
}

constexpr WindowIcon icon_pixels = draw_icon();

}  // namespace

const WindowIcon& window_icon() { return icon_pixels; }

}  // namespace lrv::config
