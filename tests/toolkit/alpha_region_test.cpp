// The shape of a window that cannot blend: exactly the pixels its picture covers.
#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/render/alpha_region.h"

namespace {

struct Shape {
  cairo_surface_t* surface;
  ~Shape() { cairo_surface_destroy(surface); }
};

// A 40 x 30 picture: a round-cornered button (radius 8) at 10,5 of 24 x 20, nothing else but a
// nearly transparent wash over everything (the overlay's own ground, which must not count).
Shape ButtonOverWash() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 1, 1, 1.0 / 255);
  cairo_paint(cr);
  cairo_new_sub_path(cr);
  const double x = 10, y = 5, w = 24, h = 20, r = 8;
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
  cairo_fill(cr);
  cairo_destroy(cr);
  return {s};
}

TEST(AlphaRegionTest, TheShapeHoldsWhatIsPaintedAndNotTheWashOrTheRoundedCorners) {
  Shape shape = ButtonOverWash();
  cairo_region_t* region = SkinUI::OpaqueRegionOf(shape.surface);
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {
      {22, 15, true},   // the button's middle
      {10, 15, true},   // its left edge, half way down
      {33, 15, true},   // its right edge
      {10, 5, false},   // a rounded corner
      {33, 24, false},  // another
      {0, 0, false},    // the wash
      {39, 29, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cairo_region_contains_point(region, c.x, c.y), c.inside) << c.x << "," << c.y;
  cairo_rectangle_int_t extents;
  cairo_region_get_extents(region, &extents);
  EXPECT_EQ(extents.x, 10);
  EXPECT_EQ(extents.y, 5);
  EXPECT_EQ(extents.width, 24);
  EXPECT_EQ(extents.height, 20);
  cairo_region_destroy(region);
}

TEST(AlphaRegionTest, ANonImageSurfaceGivesAnEmptyShape) {
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
  cairo_region_t* region = SkinUI::OpaqueRegionOf(a8);
  EXPECT_TRUE(cairo_region_is_empty(region));
  cairo_region_destroy(region);
  cairo_surface_destroy(a8);
}

}  // namespace
