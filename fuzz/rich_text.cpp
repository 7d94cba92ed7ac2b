// The inline markup of rich texts ({f n}, {c #rrggbb}, {u}, {l}, {n}) as labels carry it: parsed,
// then measured and drawn with Pango on an image surface, as a window paints it.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "toolkit/render/text_renderer.h"
#include "toolkit/skin/font_table.h"
#include "toolkit/skin/rich_text.h"

namespace {

// A table like the skins': a default font, a bold one and an underlined one; other numbers in
// the markup fall back to the default, as they do in a window.
const SkinUI::FontTable& Fonts() {
  static const SkinUI::FontTable fonts = [] {
    SkinUI::FontTable table;
    table.Add(0, {u"思源黑体", 12, false, false, false}, true);
    table.Add(1, {u"Segoe UI", 14, true, false, false}, false);
    table.Add(4, {u"思源黑体", 12, false, true, true}, false);
    return table;
  }();
  return fonts;
}

void CheckParse(const std::u16string& markup) {
  const SkinUI::RichText rich = SkinUI::ParseRichText(markup);
  // Tags only ever shrink the text ({n} is three units for one).
  FUZZ_CHECK(rich.text.size() <= markup.size());
  if (markup.find(u'{') == std::u16string::npos) {
    FUZZ_CHECK(rich.text == markup && rich.spans.empty());
  }
  // Spans are non-empty, in order, do not overlap and lie inside the text.
  size_t last = 0;
  for (const SkinUI::RichSpan& span : rich.spans) {
    FUZZ_CHECK(span.start >= last && span.start < span.end && span.end <= rich.text.size());
    FUZZ_CHECK(span.font || span.color || span.underline || span.link);
    last = span.end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte: the wrap width (0 = one line) and the alignment.
  const int wrap = (data[0] & 0x3F) * 4;
  const std::u16string markup = fuzz::Units(data + 1, size - 1);
  CheckParse(markup);

  const SkinUI::Size size1 = SkinUI::MeasureText(Fonts(), -1, markup, wrap, true);
  FUZZ_CHECK(size1.cx >= 0 && size1.cy >= 0);
  FUZZ_CHECK(!markup.empty() || (size1.cx == 0 && size1.cy == 0));

  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 96, 48);
  cairo_t* cr = cairo_create(surface);
  SkinUI::TextStyle style;
  style.rich = true;
  style.wordBreak = wrap > 0;
  style.hAlign = static_cast<SkinUI::HAlign>((data[0] >> 6) % 3);
  SkinUI::DrawText(cr, Fonts(), {2, 2, 94, 46}, markup, style);
  FUZZ_CHECK(cairo_status(cr) == CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  return 0;
}
