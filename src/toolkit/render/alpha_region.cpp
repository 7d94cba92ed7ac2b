/*
 * Builds a cairo region from the pixels of an ARGB32 image whose alpha reaches a threshold. The
 * image is scanned row by row, and each horizontal run of such pixels is added as a rectangle one
 * pixel high.
 */
#include "toolkit/render/alpha_region.h"

#include <cstddef>
#include <cstdint>

namespace SkinUI {

cairo_region_t* OpaqueRegionOf(cairo_surface_t* argb, int threshold) {
  cairo_region_t* region = cairo_region_create();
  // A failed surface or a surface of another format yields an empty region rather than null.
  if (cairo_surface_status(argb) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_format(argb) != CAIRO_FORMAT_ARGB32)
    return region;
  // Flushing before the pixel data is read makes pending drawing visible.
  cairo_surface_flush(argb);
  const unsigned char* data = cairo_image_surface_get_data(argb);
  const int width = cairo_image_surface_get_width(argb);
  const int height = cairo_image_surface_get_height(argb);
  const int stride = cairo_image_surface_get_stride(argb);
  // A threshold below 1 is raised to 1, so fully transparent pixels never count.
  const auto alpha = static_cast<uint32_t>(threshold < 1 ? 1 : threshold);
  // Runs of covering pixels, one row at a time; the region merges rows that repeat.
  for (int y = 0; y < height; ++y) {
    // The stride may be larger than width times 4, so each row starts at y times stride.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    int x = 0;
    while (x < width) {
      while (x < width && (row[x] >> 24) < alpha) ++x;
      const int start = x;
      while (x < width && (row[x] >> 24) >= alpha) ++x;
      if (x > start) {
        const cairo_rectangle_int_t run{start, y, x - start, 1};
        cairo_region_union_rectangle(region, &run);
      }
    }
  }
  return region;
}

}  // namespace SkinUI
