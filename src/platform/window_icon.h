// The window's built-in icon: 16 x 16 RGBA pixels drawn at start.
#ifndef QUORVEL_PLATFORM_WINDOW_ICON_H_
#define QUORVEL_PLATFORM_WINDOW_ICON_H_

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quorvel {

// A new reference, or null when it cannot be made.
GdkPixbuf* make_window_icon();

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_WINDOW_ICON_H_
