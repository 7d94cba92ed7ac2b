/*
 * Painter wraps a cairo context for one paint pass. It keeps a stack of clip rectangles, each
 * inside the one below it, and draws fills, borders, text and skin images looked up in the
 * manager's cache at the manager's scale. DrawImage copies pictures the cache has already rendered
 * at their final size. DrawNinePatch cuts a picture into nine pieces by the spec's corners, and
 * DrawPiece scales each piece. The constructor saves the context state and the destructor restores
 * it.
 */
#include "toolkit/render/painter.h"

#include <cairo.h>

#include <algorithm>

#include "toolkit/archive/image_cache.h"
#include "toolkit/paint/paint_manager.h"
#include "toolkit/skin/image_spec.h"

namespace SkinUI {

namespace {

void SetSource(cairo_t* cr, Color color) {
  // Color packs 0xAARRGGBB. For example, 0x80FF0000 is red at alpha 128/255, about 0.5.
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        (color & 0xFF) / 255.0, ((color >> 24) & 0xFF) / 255.0);
}

void ClipTo(cairo_t* cr, const Rect& r) {
  // Resetting first makes the clip replace the old one instead of narrowing it, so PopClip can
  // widen it again.
  cairo_reset_clip(cr);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_clip(cr);
}

// One piece of a nine-patch: source rectangle (device pixels of the picture) onto a destination
// rectangle (logical pixels).
void DrawPiece(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh,
               double dx, double dy, double dw, double dh, double alpha) {
  // Empty pieces, such as the corners of a zero-width border, are skipped.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_surface_t* piece = cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece);
  // Stretched pieces sample only their own pixels: no seams from the neighbours.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // Pieces at their exact size use nearest sampling, which keeps their pixels sharp.
  const bool exact = sw == dw && sh == dh;
  cairo_pattern_set_filter(pattern, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_matrix_t matrix;
  // The matrix maps user space to piece space as (u - dx) * sw / dw. With dx 100, dw 20 and sw 10,
  // u = 110 samples source x = 5.
  cairo_matrix_init_scale(&matrix, sw / dw, sh / dh);
  cairo_matrix_translate(&matrix, -dx, -dy);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_set_source(cr, pattern);
  if (alpha < 1.0)
    cairo_paint_with_alpha(cr, alpha);
  else
    cairo_paint(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(piece);
  cairo_restore(cr);
}

}  // namespace

Painter::Painter(cairo_t* cr, PaintManager& manager, const Rect& clip)
    : cr_(cr), manager_(manager) {
  // The first entry is the outer clip, and PopClip never removes it.
  clips_.push_back(clip);
  // This save pairs with the restore in the destructor.
  cairo_save(cr_);
  ClipTo(cr_, clip);
}

Painter::~Painter() {
  cairo_restore(cr_);
}

void Painter::PushClip(const Rect& rect) {
  // For example, pushing {50,50,200,200} onto {0,0,100,100} clips to {50,50,100,100}.
  clips_.push_back(rect.Intersect(clips_.back()));
  ClipTo(cr_, clips_.back());
}

void Painter::PopClip() {
  if (clips_.size() > 1) clips_.pop_back();
  ClipTo(cr_, clips_.back());
}

void Painter::FillRect(const Rect& rect, Color color) {
  // A color with zero alpha draws nothing.
  if ((color >> 24) == 0 || rect.IsEmpty()) return;
  SetSource(cr_, color);
  cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cr_);
}

void Painter::DrawBorder(const Rect& rect, int size, Color color) {
  if (size <= 0 || (color >> 24) == 0 || rect.IsEmpty()) return;
  SetSource(cr_, color);
  // Even-odd filling cuts the inner rectangle out and leaves a frame size pixels wide. The rule is
  // reset to winding afterwards.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_rectangle(cr_, rect.left + size, rect.top + size, rect.Width() - 2 * size,
                  rect.Height() - 2 * size);
  cairo_fill(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

bool Painter::DrawImage(const Rect& control, std::u16string_view notation) {
  if (notation.empty() || control.IsEmpty()) return false;
  ImageCache& images = manager_.Images();
  const ImageSpec* spec = images.Spec(notation);
  if (!spec) return false;
  Rect dest = control;
  if (spec->dest) {
    // The spec's dest offsets are relative to the control's top-left corner.
    dest = Rect{control.left + spec->dest->left, control.top + spec->dest->top,
                control.left + spec->dest->right, control.top + spec->dest->bottom};
  }
  // A picture entirely outside the clip counts as drawn and is never rendered.
  if (dest.Intersect(Clip()).IsEmpty()) return true;
  // The picture is rendered at the destination size and scale, so the copy below is 1:1.
  std::shared_ptr<const SkinImage> picture =
      images.Rendered(*spec, {dest.Width(), dest.Height()}, manager_.GetScale());
  if (!picture) return false;
  // A 1:1 copy at whole device pixels: the fast path of the rasteriser.
  cairo_set_source_surface(cr_, picture->surface, dest.left, dest.top);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, dest.left, dest.top, dest.Width(), dest.Height());
  cairo_fill(cr_);
  return true;
}

bool Painter::ImageIsOpaque(const Rect& control, std::u16string_view notation) {
  if (notation.empty() || control.IsEmpty()) return false;
  ImageCache& images = manager_.Images();
  const ImageSpec* spec = images.Spec(notation);
  // Images with a dest or with fade below 255 are never reported as opaque.
  if (!spec || spec->dest || spec->fade != 255) return false;
  std::shared_ptr<const SkinImage> picture =
      images.Rendered(*spec, {control.Width(), control.Height()}, manager_.GetScale());
  // The cache keeps pictures without a see-through pixel without an alpha channel.
  return picture && cairo_image_surface_get_format(picture->surface) == CAIRO_FORMAT_RGB24;
}

void Painter::DrawText(const Rect& rect, std::u16string_view text, const TextStyle& style) {
  SkinUI::DrawText(cr_, manager_.Skin().fonts, rect, text, style);
}

void DrawNinePatch(cairo_t* cr, const SkinImage& image, const ImageSpec& spec,
                   const Rect& control) {
  Rect dest = control;
  if (spec.dest) {
    dest = Rect{control.left + spec.dest->left, control.top + spec.dest->top,
                control.left + spec.dest->right, control.top + spec.dest->bottom};
  }
  if (dest.IsEmpty()) return;
  // The scale turns logical spec coordinates into device pixels. For example, a source left of 4
  // at scale 2 becomes 8.
  const double s = image.scale;
  // Source in device pixels of the picture.
  double sx = 0, sy = 0, sw = image.width, sh = image.height;
  if (spec.source) {
    sx = spec.source->left * s;
    sy = spec.source->top * s;
    // The source rectangle is trimmed to the picture's edge.
    sw = std::min<double>(spec.source->Width() * s, image.width - sx);
    sh = std::min<double>(spec.source->Height() * s, image.height - sy);
  }
  const double alpha = spec.fade / 255.0;
  const Edges& c = spec.corner;
  const double dx = dest.left, dy = dest.top, dw = dest.Width(), dh = dest.Height();
  // Without corners, the whole source is stretched as one piece.
  if (c.IsZero()) {
    DrawPiece(cr, image.surface, sx, sy, sw, sh, dx, dy, dw, dh, alpha);
    return;
  }
  // Borders shrink together when the destination is smaller than they are.
  double l = c.left, r = c.right, t = c.top, b = c.bottom;
  // For example, corners 10 + 10 in a width of 15 give k = 0.75, so l = r = 7.5. The source
  // corners keep their size and are drawn scaled down.
  if (l + r > dw) {
    const double k = dw / (l + r);
    l *= k;
    r *= k;
  }
  if (t + b > dh) {
    const double k = dh / (t + b);
    t *= k;
    b *= k;
  }
  const double sl = c.left * s, sr = c.right * s, st = c.top * s, sb = c.bottom * s;
  const double srcX[3] = {sx, sx + sl, sx + sw - sr};
  const double srcW[3] = {sl, sw - sl - sr, sr};
  const double srcY[3] = {sy, sy + st, sy + sh - sb};
  const double srcH[3] = {st, sh - st - sb, sb};
  const double dstX[3] = {dx, dx + l, dx + dw - r};
  const double dstW[3] = {l, dw - l - r, r};
  const double dstY[3] = {dy, dy + t, dy + dh - b};
  const double dstH[3] = {t, dh - t - b, b};
  // The nine pieces are drawn row by row. A middle piece with zero or negative size is skipped by
  // DrawPiece.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      DrawPiece(cr, image.surface, srcX[col], srcY[row], srcW[col], srcH[row], dstX[col], dstY[row],
                dstW[col], dstH[row], alpha);
}

}  // namespace SkinUI
