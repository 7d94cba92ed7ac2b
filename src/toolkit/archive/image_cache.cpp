/*
 * Turns skin pictures into cairo surfaces and keeps them for reuse. Bytes come from an embedded
 * resource, through a replaceable loader or else the platform's resource loader, or from the skin
 * archive; at scale 2 the "2X" resource type or the "2x/" file is tried first and the plain one is
 * the fallback. ImageCache keeps parsed notations, decoded pictures keyed by scale and source, and
 * nine-patch renderings at a given size, all under one mutex. Failures are stored as null too, so
 * a missing or broken picture is read and logged once. Icon groups are separate: an archive of
 * PNGs returned in order of width.
 */
#include "toolkit/archive/image_cache.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "log/simple_log.h"
#include "platform/os/resources.h"
#include "toolkit/archive/skin_archive.h"
#include "toolkit/archive/skin_resources.h"
#include "toolkit/render/painter.h"
#include "xml/utf.h"

namespace SkinUI {

namespace {

// When rendered_ reaches this many entries it is emptied whole, not trimmed, so later renderings
// are drawn again.
constexpr size_t kMaxRendered = 1024;

// Compared against the first bytes, so cairo is only handed data that starts like a PNG.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Cursor for cairo's stream callback; offset counts the bytes already handed over and never passes
// bytes.size().
struct PngReader {
  std::string_view bytes;
  size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // Written as remaining < length so the subtraction cannot wrap; a request past the end makes
  // cairo report a failed surface.
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

std::mutex& LoaderLock() {
  static std::mutex lock;  // guards Loader()
  return lock;
}

ImageResourceLoader& Loader() {
  static ImageResourceLoader loader;
  return loader;
}

std::optional<std::string> LoadImageResource(const std::string& type, int id) {
  // The loader is copied under the lock and called outside it, so a slow loader holds nobody up
  // and one that sets a new loader does not deadlock.
  ImageResourceLoader loader;
  {
    std::lock_guard<std::mutex> hold(LoaderLock());
    loader = Loader();
  }
  // An empty loader, the default, falls back to the platform's resources.
  return loader ? loader(type, id) : nuv::os::LoadResource(type, id);
}

std::optional<std::string> ReadSource(SkinResources& resources, const ImageSpec& spec, bool twice) {
  if (spec.IsResource()) {
    // An empty type means PNG; at scale 2 the type becomes, for example, "PNG2X".
    std::string type = WideToUtf8(spec.resourceType.empty() ? u"PNG" : spec.resourceType);
    if (twice) type += "2X";
    return LoadImageResource(type, spec.resourceId);
  }
  const std::string name = WideToUtf8(spec.file);
  // At scale 2 a file "bg.png" is read as "2x/bg.png".
  return resources.ReadFile(twice ? "2x/" + name : name);
}

// Used both as the cache key and in the warnings.
std::string Describe(const ImageSpec& spec) {
  if (spec.IsResource())
    return "resource " + WideToUtf8(spec.resourceType) + " " + std::to_string(spec.resourceId);
  return WideToUtf8(spec.file);
}

// A picture without a single see-through pixel (the backgrounds, the banner) is kept without
// an alpha channel: painting it is then a plain copy of its pixels, not a blend, which is most
// of a full redraw at scale 2.
cairo_surface_t* WithoutAlphaWhenOpaque(cairo_surface_t* argb) {
  // cairo requires a flush before its pixel data is read directly.
  cairo_surface_flush(argb);
  const int width = cairo_image_surface_get_width(argb);
  const int height = cairo_image_surface_get_height(argb);
  const int stride = cairo_image_surface_get_stride(argb);
  const unsigned char* data = cairo_image_surface_get_data(argb);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x)
      if ((row[x] >> 24) != 0xFF) return argb;
  }
  cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(rgb);
  // SOURCE copies the pixels as they are instead of blending them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, argb, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The input is consumed here, so callers must go on with the returned pointer only.
  cairo_surface_destroy(argb);
  return rgb;
}

}  // namespace

void SetImageResourceLoader(ImageResourceLoader loader) {
  std::lock_guard<std::mutex> hold(LoaderLock());
  Loader() = std::move(loader);
}

SkinImage::~SkinImage() {
  if (surface) cairo_surface_destroy(surface);
}

std::shared_ptr<SkinImage> DecodePng(std::string_view bytes) {
  if (bytes.size() < sizeof(kPngSignature) ||
      std::memcmp(bytes.data(), kPngSignature, sizeof(kPngSignature)) != 0)
    return nullptr;
  PngReader reader{bytes, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  // cairo returns an error surface rather than null, and that surface must still be destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Every picture is drawn from one format.
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    // The default OVER operator onto a fully transparent surface leaves the source's pixels
    // unchanged.
    cairo_surface_t* argb =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                   cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    surface = argb;
  }
  auto image = std::make_shared<SkinImage>();
  image->surface = surface;
  image->width = cairo_image_surface_get_width(surface);
  image->height = cairo_image_surface_get_height(surface);
  return image;
}

// Null means the process-wide skin resources.
ImageCache::ImageCache(SkinResources* resources)
    : resources_(resources ? resources : &SkinResources::Get()) {}

const ImageSpec* ImageCache::Spec(std::u16string_view notation) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = specs_.find(notation);
  if (it == specs_.end()) {
    std::optional<ImageSpec> spec = ParseImageSpec(notation);
    if (!spec)
      NUV_LOG(2, "[WARN] skin image notation not understood [%s]", WideToUtf8(notation).c_str());
    // A failed parse is stored as empty, so its warning is logged once per notation.
    it = specs_.emplace(std::u16string(notation), std::move(spec)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::shared_ptr<const SkinImage> ImageCache::Get(const ImageSpec& spec, int scale) {
  const bool twice = scale >= 2;
  // At scale 2, "2:bg.png" holds whatever was found, including the 1x fallback.
  const std::string key = (twice ? "2:" : "1:") + Describe(spec);
  std::lock_guard<std::mutex> hold(lock_);
  auto it = images_.find(key);
  if (it != images_.end()) return it->second;

  std::shared_ptr<SkinImage> image;
  bool found = false;
  if (twice) {
    if (std::optional<std::string> bytes = ReadSource(*resources_, spec, true)) {
      found = true;
      image = DecodePng(*bytes);
      // Only a picture read from the 2x source is marked as scale 2.
      if (image) image->scale = 2;
    }
  }
  if (!image) {
    if (std::optional<std::string> bytes = ReadSource(*resources_, spec, false)) {
      found = true;
      image = DecodePng(*bytes);
    }
  }
  if (!image) {
    // found tells bytes that did not decode apart from no bytes at all.
    if (found)
      NUV_LOG(2, "[WARN] skin image %s is not a PNG", Describe(spec).c_str());
    else
      NUV_LOG(2, "[WARN] skin image %s is missing", Describe(spec).c_str());
  }
  // Null is stored as well, so the next call returns it without reading again.
  images_[key] = image;
  return image;
}

std::shared_ptr<const SkinImage> ImageCache::Rendered(const ImageSpec& spec, Size size, int scale) {
  // An empty or negative size renders nothing and reads nothing.
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  std::shared_ptr<const SkinImage> image = Get(spec, scale);
  if (!image) return nullptr;
  const Edges& c = spec.corner;
  // Holds everything that changes the pixels, for example "bg.png|2|100x30|4,4,4,4|0", plus the
  // source rectangle when one is set.
  std::string key = Describe(spec) + "|" + std::to_string(scale) + "|" + std::to_string(size.cx) +
                    "x" + std::to_string(size.cy) + "|" + std::to_string(c.left) + "," +
                    std::to_string(c.top) + "," + std::to_string(c.right) + "," +
                    std::to_string(c.bottom) + "|" + std::to_string(spec.fade);
  if (spec.source)
    key += "|" + std::to_string(spec.source->left) + "," + std::to_string(spec.source->top) + "," +
           std::to_string(spec.source->right) + "," + std::to_string(spec.source->bottom);
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = rendered_.find(key);
    if (it != rendered_.end()) return it->second;
  }
  // The lock is not held while drawing, so two threads may render the same key and the later store
  // replaces the earlier one.
  auto out = std::make_shared<SkinImage>();
  out->scale = scale >= 2 ? 2 : 1;
  // In device pixels: 100x30 at scale 2 makes 200x60; cairo_scale lets the nine-patch draw in
  // logical units.
  out->width = size.cx * out->scale;
  out->height = size.cy * out->scale;
  out->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out->width, out->height);
  cairo_t* cr = cairo_create(out->surface);
  cairo_scale(cr, out->scale, out->scale);
  ImageSpec whole = spec;
  // Without dest the nine-patch fills the whole requested rectangle.
  whole.dest.reset();
  DrawNinePatch(cr, *image, whole, Rect{0, 0, size.cx, size.cy});
  cairo_destroy(cr);
  out->surface = WithoutAlphaWhenOpaque(out->surface);
  // Set after the alpha check, since that may have replaced the surface.
  cairo_surface_set_device_scale(out->surface, out->scale, out->scale);
  std::lock_guard<std::mutex> hold(lock_);
  // Bounded: a progress bar alone makes one entry per width it was drawn at.
  if (rendered_.size() >= kMaxRendered) rendered_.clear();
  rendered_[key] = out;
  return out;
}

void ImageCache::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  images_.clear();
  rendered_.clear();
}

std::vector<IconImage> LoadIconGroup(int id) {
  std::vector<IconImage> icons;
  std::optional<std::string> bytes = nuv::os::LoadResource("ICON", id);
  if (!bytes) return icons;
  std::unique_ptr<SkinArchive> archive = SkinArchive::Open(std::move(*bytes));
  if (!archive) {
    NUV_LOG(2, "[WARN] icon group %d is not an archive", id);
    return icons;
  }
  for (const std::string& name : archive->Names()) {
    // Only entries whose names start with "icon_" are used; others are skipped.
    if (name.rfind("icon_", 0) != 0) continue;
    std::optional<std::string> png = archive->Read(name);
    std::shared_ptr<SkinImage> image = png ? DecodePng(*png) : nullptr;
    if (!image) continue;
    // The size is the decoded width; the PNG bytes are kept, not the surface.
    icons.push_back({image->width, std::move(*png)});
  }
  std::sort(icons.begin(), icons.end(),
            [](const IconImage& a, const IconImage& b) { return a.size < b.size; });
  return icons;
}

}  // namespace SkinUI
