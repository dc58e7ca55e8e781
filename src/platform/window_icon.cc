#include "platform/window_icon.h"

namespace quorvel {

GdkPixbuf* make_window_icon() {
  constexpr int kSize = 16;
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
  if (icon == nullptr) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(icon);
  guchar* pixels = gdk_pixbuf_get_pixels(icon);
  // A square with cut corners, blue (#2563eb) to indigo (#4f46e5) from top
  // left to bottom right, like the page's badge.
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      guchar* p = pixels + y * stride + x * 4;
      const int t = x + y;  // 0 .. 30
      const bool corner = (x == 0 || x == kSize - 1) && (y == 0 || y == kSize - 1);
      p[0] = static_cast<guchar>(0x25 + (0x4f - 0x25) * t / 30);
      p[1] = static_cast<guchar>(0x63 + (0x46 - 0x63) * t / 30);
      p[2] = static_cast<guchar>(0xeb + (0xe5 - 0xeb) * t / 30);
      p[3] = corner ? 0 : 255;
    }
  }
  return icon;
}

}  // namespace quorvel
