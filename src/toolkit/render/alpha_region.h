// The part of a picture that covers what lies below it: the shape a window takes on a screen
// that cannot blend (no compositing manager), where every pixel is either the window's or not.
#pragma once

#include <cairo.h>

namespace SkinUI {

// The pixels of an ARGB32 image surface whose alpha is at least `threshold` (0..255), as a
// region in the surface's pixel coordinates. The caller destroys it.
cairo_region_t* OpaqueRegionOf(cairo_surface_t* argb, int threshold = 128);

}  // namespace SkinUI
