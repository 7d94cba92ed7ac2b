/*
 * Reads PNG files into cairo ARGB32 pixels, writes them back, and derives halved and blurred
 * pictures and counts of sharp neighbour steps for tests that render images. FromSurface turns any
 * cairo image surface into one packed 32-bit pixel per position, row after row with no stride
 * padding; Load and Save use that layout both ways. Compare counts the pixels whose channels
 * differ beyond a tolerance, and MatchesGolden checks that share against kGoldenDifferentShare, or
 * overwrites the golden instead when NUV_UPDATE_GOLDENS is set.
 */
#include "support/picture_compare.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace picture {

namespace {

// Takes the 8-bit channel at a bit shift; shifts 0, 8, 16 and 24 cover all four channels, e.g.
// shift 16 of 0x80FF2010 gives 0xFF.
int Channel(uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFF);
}

constexpr int kSharpStep = 64;

// Any one of the four channels, alpha included, is enough to make the step sharp.
bool Sharp(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > kSharpStep) return true;
  return false;
}

}  // namespace

Picture FromSurface(cairo_surface_t* surface) {
  Picture p;
  p.width = cairo_image_surface_get_width(surface);
  p.height = cairo_image_surface_get_height(surface);
  // Whatever the surface holds (an opaque screenshot reads as RGB24), one format to compare.
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
  cairo_t* cr = cairo_create(argb);
  // SOURCE copies the source pixels, alpha included, instead of blending them over the new
  // surface's content.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Flushing makes cairo's pending drawing visible before the pixel data is read directly.
  cairo_surface_flush(argb);
  // The stride can be wider than width*4, so each row is copied on its own and the padding is left
  // behind.
  const int stride = cairo_image_surface_get_stride(argb);
  const unsigned char* data = cairo_image_surface_get_data(argb);
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(&p.pixels[static_cast<size_t>(y) * p.width], data + static_cast<size_t>(y) * stride,
                static_cast<size_t>(p.width) * 4);
  cairo_surface_destroy(argb);
  return p;
}

std::optional<Picture> Load(const std::string& png) {
  // On a missing or unreadable file cairo returns an error surface rather than null, so the status
  // is checked, and that surface is still destroyed.
  cairo_surface_t* read = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(read) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(read);
    return std::nullopt;
  }
  Picture p = FromSurface(read);
  cairo_surface_destroy(read);
  return p;
}

bool Save(const Picture& picture, const std::string& png) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  // Direct pixel access needs a flush before writing and mark_dirty afterwards, so cairo sees the
  // new data when it encodes the PNG.
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride,
                &picture.pixels[static_cast<size_t>(y) * picture.width],
                static_cast<size_t>(picture.width) * 4);
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// Each output pixel is the per-channel average of a 2x2 block rounded to nearest, e.g. 10, 11, 11
// and 11 sum to 43 and (43+2)/4 gives 11; an odd last row or column is dropped.
Picture Halved(const Picture& picture) {
  Picture out;
  out.width = picture.width / 2;
  out.height = picture.height / 2;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int sum = Channel(picture.At(2 * x, 2 * y), shift) +
                        Channel(picture.At(2 * x + 1, 2 * y), shift) +
                        Channel(picture.At(2 * x, 2 * y + 1), shift) +
                        Channel(picture.At(2 * x + 1, 2 * y + 1), shift);
        pixel |= static_cast<uint32_t>((sum + 2) / 4) << shift;
      }
      out.pixels[static_cast<size_t>(y) * out.width + x] = pixel;
    }
  return out;
}

// A 3x3 box blur clipped at the edges: a corner averages 4 pixels, an edge 6 and the interior 9,
// rounded to nearest. It reads only the input, so blurred pixels never feed into their neighbours.
Picture Blurred(const Picture& picture) {
  Picture out = picture;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int sum = 0, count = 0;
        for (int j = std::max(0, y - 1); j <= std::min(picture.height - 1, y + 1); ++j)
          for (int i = std::max(0, x - 1); i <= std::min(picture.width - 1, x + 1); ++i) {
            sum += Channel(picture.At(i, j), shift);
            ++count;
          }
        pixel |= static_cast<uint32_t>((sum + count / 2) / count) << shift;
      }
      out.pixels[static_cast<size_t>(y) * out.width + x] = pixel;
    }
  return out;
}

// Each right and down neighbour pair is looked at once, so a w by h picture has (w-1)h + w(h-1)
// pairs to count.
long SharpSteps(const Picture& picture) {
  long steps = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      if (x + 1 < picture.width && Sharp(picture.At(x, y), picture.At(x + 1, y))) ++steps;
      if (y + 1 < picture.height && Sharp(picture.At(x, y), picture.At(x, y + 1))) ++steps;
    }
  return steps;
}

// Only the pairs inside one aligned 2x2 block count, x even with x+1 and y even with y+1: the
// pairs that Halved merges into a single pixel.
long SharpStepsWithinBlocks(const Picture& picture) {
  long steps = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      if (x % 2 == 0 && x + 1 < picture.width && Sharp(picture.At(x, y), picture.At(x + 1, y)))
        ++steps;
      if (y % 2 == 0 && y + 1 < picture.height && Sharp(picture.At(x, y), picture.At(x, y + 1)))
        ++steps;
    }
  return steps;
}

Comparison Compare(const Picture& a, const Picture& b, int channelTolerance) {
  Comparison result;
  // A size mismatch or an empty picture returns before sameSize is set, with no share computed.
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return result;
  result.sameSize = true;
  size_t different = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(Channel(a.pixels[i], shift) - Channel(b.pixels[i], shift)) > channelTolerance) {
        ++different;
        // A pixel counts once however many of its channels differ, so the share is of pixels, e.g.
        // 3 differing out of 100 gives 0.03.
        break;
      }
  result.differentShare = static_cast<double>(different) / static_cast<double>(a.pixels.size());
  return result;
}

bool UpdatingGoldens() {
  // Any value, even an empty one, switches the run to updating.
  return std::getenv("NUV_UPDATE_GOLDENS") != nullptr;
}

::testing::AssertionResult MatchesGolden(const std::string& renderPng,
                                         const std::string& goldenPng) {
  namespace fs = std::filesystem;
  // When updating, the render replaces the golden and the check passes without comparing.
  if (UpdatingGoldens()) {
    fs::create_directories(fs::path(goldenPng).parent_path());
    fs::copy_file(renderPng, goldenPng, fs::copy_options::overwrite_existing);
    std::printf("wrote %s\n", goldenPng.c_str());
    return ::testing::AssertionSuccess();
  }
  const std::optional<Picture> render = Load(renderPng);
  const std::optional<Picture> golden = Load(goldenPng);
  if (!golden) return ::testing::AssertionFailure() << "no golden " << goldenPng;
  if (!render) return ::testing::AssertionFailure() << "no render " << renderPng;
  // Uses the channel tolerance that Compare takes by default.
  const Comparison cmp = Compare(*render, *golden);
  if (cmp.sameSize && cmp.differentShare <= kGoldenDifferentShare)
    return ::testing::AssertionSuccess();
  // A failing render is kept in the temporary folder as "failed-" plus the golden's file name,
  // overwriting the one from an earlier failure.
  const fs::path kept = fs::temp_directory_path() / ("failed-" + fs::path(goldenPng).filename().string());
  fs::copy_file(renderPng, kept, fs::copy_options::overwrite_existing);
  auto failure = ::testing::AssertionFailure() << fs::path(goldenPng).filename().string() << ": ";
  if (!cmp.sameSize)
    return failure << render->width << "x" << render->height << " drawn, the golden is "
                   << golden->width << "x" << golden->height << "; look at " << kept;
  return failure << cmp.differentShare * 100 << "% of the pixels differ (at most "
                 << kGoldenDifferentShare * 100 << "% may); look at " << kept;
}

}  // namespace picture
