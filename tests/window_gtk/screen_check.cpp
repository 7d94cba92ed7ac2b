/*
 * Checks what the screen shows against each window's own rendering. OwnPicture draws a window
 * off-screen at a given scale, and Crop, PasteOver and CopyPart compose the expected picture in
 * device pixels. Locate finds where a window's picture lies on a captured screen when its position
 * is not known. Judge counts the differing pixels against kScreenDifferentShare and keeps the
 * screen, expected and difference pictures when they differ too much. Pixels are 32-bit with alpha
 * in the top byte, and Differs applies picture::kChannelTolerance to every comparison.
 */
#include "screen_check.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/host/offscreen/offscreen_window.h"
#include "toolkit/window/window_base.h"

namespace screen_check {

namespace {

int Channel(uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFF);
}

// All four bytes count, alpha included, and one channel beyond the tolerance is enough.
bool Differs(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > picture::kChannelTolerance) return true;
  return false;
}

// Only the three colour bytes are tested; alpha is ignored.
bool Dark(uint32_t p) {
  return Channel(p, 16) < 40 && Channel(p, 8) < 40 && Channel(p, 0) < 40;
}

std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", share * 100);
  return text;
}

}  // namespace

// The skin's layered flag is passed on to the rendering, and the cairo surface is destroyed once
// converted.
picture::Picture OwnPicture(SkinUI::WindowBase& window, int scale) {
  cairo_surface_t* surface =
      SkinUI::RenderWindowPicture(window, scale, window.Manager().Skin().layered);
  picture::Picture p = picture::FromSurface(surface);
  cairo_surface_destroy(surface);
  return p;
}

// Pixels of the rectangle that fall outside the source stay 0. A rectangle {-2,0,3,1} on a 10-wide
// picture gives 5 pixels, the first two zero. Callers rely on these zeros to mark what lies off
// the screen.
picture::Picture Crop(const picture::Picture& from, const SkinUI::Rect& part) {
  picture::Picture p;
  p.width = std::max(0, part.Width());
  p.height = std::max(0, part.Height());
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int sx = part.left + x, sy = part.top + y;
      if (sx >= 0 && sy >= 0 && sx < from.width && sy < from.height)
        p.pixels[static_cast<size_t>(y) * p.width + x] = from.At(sx, sy);
    }
  return p;
}

// Each channel is src + dst·(255 − src alpha)/255, rounded and capped at 255. With src alpha 0x80
// and a dst channel of 200, keep is 127 and 200 becomes 100 before src is added. Layer pixels
// outside base are skipped.
void PasteOver(picture::Picture& base, const picture::Picture& layer, int x, int y) {
  for (int ly = 0; ly < layer.height; ++ly)
    for (int lx = 0; lx < layer.width; ++lx) {
      const int bx = x + lx, by = y + ly;
      if (bx < 0 || by < 0 || bx >= base.width || by >= base.height) continue;
      const uint32_t src = layer.At(lx, ly);
      uint32_t& dst = base.pixels[static_cast<size_t>(by) * base.width + bx];
      const uint32_t keep = 255 - (src >> 24);
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = Channel(src, shift) + (Channel(dst, shift) * keep + 127) / 255;
        out |= std::min<uint32_t>(c, 255) << shift;
      }
      dst = out;
    }
}

// The same coordinates are used in both pictures, so they must share an origin; the rectangle is
// clipped to both.
void CopyPart(picture::Picture& onto, const picture::Picture& from, const SkinUI::Rect& part) {
  for (int y = std::max(0, part.top); y < std::min({part.bottom, onto.height, from.height}); ++y)
    for (int x = std::max(0, part.left); x < std::min({part.right, onto.width, from.width}); ++x)
      onto.pixels[static_cast<size_t>(y) * onto.width + x] = from.At(x, y);
}

std::optional<SkinUI::Point> Locate(const picture::Picture& screen, const picture::Picture& own,
                                    SkinUI::Point guess, const std::vector<SkinUI::Rect>& covered,
                                    const std::vector<SkinUI::Rect>& notOwn) {
  // The picture's telling pixels (opaque and far from white: text, pictures, edges), spread
  // over it, tried at every place of the screen; the first misses end a place's try early, so
  // the search costs little.
  struct Sample {
    int x, y;
    uint32_t pixel;
  };
  // Sampled on a 3-pixel grid, skipping pixels inside notOwn.
  std::vector<Sample> telling;
  for (int y = 0; y < own.height; y += 3)
    for (int x = 0; x < own.width; x += 3) {
      const uint32_t p = own.At(x, y);
      bool foreign = false;
      for (const SkinUI::Rect& r : notOwn)
        foreign = foreign || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      if (!foreign && (p >> 24) == 0xff && Differs(p, 0xffffffffu)) telling.push_back({x, y, p});
    }
  std::vector<Sample> samples;
  // Thins the samples to about 160: 800 telling pixels give a step of 5.
  const size_t step = std::max<size_t>(1, telling.size() / 160);
  for (size_t i = 0; i < telling.size(); i += step) samples.push_back(telling[i]);
  // Fewer than 20 samples (a mostly see-through or white picture) cannot be placed.
  if (samples.size() < 20) return std::nullopt;
  // The place where the most of them agree, with no more than 5 % of the seen ones amiss (a
  // place is given up at that many misses).
  const size_t allowed = samples.size() / 20;
  size_t most = 0;
  std::optional<SkinUI::Point> best;
  // A window may reach past the screen's right or bottom edge (a compositor placed it, then it
  // grew): what lies off the screen is not counted either.
  for (int top = 0; top + own.height / 2 <= screen.height; ++top)
    for (int left = 0; left + own.width / 2 <= screen.width; ++left) {
      size_t misses = 0, matches = 0;
      for (const Sample& s : samples) {
        const int x = left + s.x, y = top + s.y;
        bool hidden = x >= screen.width || y >= screen.height;
        for (const SkinUI::Rect& r : covered)
          hidden = hidden || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        if (hidden) continue;
        if (!Differs(screen.At(x, y), s.pixel))
          ++matches;
        else if (++misses > allowed)
          break;
      }
      // At least half the samples must match, so a placement that is mostly hidden or off the
      // screen is not taken. Only strictly more matches replace the best, so ties keep the
      // earliest place, top first.
      if (misses <= allowed && matches > most && matches >= samples.size() / 2) {
        most = matches;
        // Returned as a shift from guess, not as a screen position.
        best = SkinUI::Point{left - guess.x, top - guess.y};
      }
    }
  return best;
}

Verdict Judge(const picture::Picture& onScreen, const picture::Picture& expected,
              const std::string& keepAs) {
  Verdict v;
  // A size mismatch or an empty capture returns at once, describing both sizes.
  if (onScreen.width != expected.width || onScreen.height != expected.height ||
      onScreen.pixels.empty()) {
    v.what = "the screen's part is " + std::to_string(onScreen.width) + "x" +
             std::to_string(onScreen.height) + ", the window's picture " +
             std::to_string(expected.width) + "x" + std::to_string(expected.height);
    return v;
  }
  size_t different = 0, black = 0;
  picture::Picture map = expected;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    const bool differs = Differs(onScreen.pixels[i], expected.pixels[i]);
    different += differs;
    // Counts the black-box symptom: dark on the screen where the window paints something lighter.
    black += differs && Dark(onScreen.pixels[i]) && !Dark(expected.pixels[i]);
    // The difference map shows differing pixels in red and matching ones in white.
    map.pixels[i] = differs ? 0xffff0000u : 0xffffffffu;
  }
  const double total = static_cast<double>(expected.pixels.size());
  v.same = different / total <= kScreenDifferentShare;
  v.what = Percent(different / total) + " of the pixels differ from the window's own picture (" +
           Percent(black / total) + " black where the window is not)";
  if (!v.same) {
    picture::Save(onScreen, keepAs + ".screen.png");
    picture::Save(expected, keepAs + ".expected.png");
    picture::Save(map, keepAs + ".differences.png");
    v.what += "; kept as " + keepAs + ".{screen,expected,differences}.png";
  }
  return v;
}

}  // namespace screen_check
