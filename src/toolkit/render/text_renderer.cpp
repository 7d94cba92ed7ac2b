/*
 * Lays out, measures and draws text with Pango on cairo, turning the toolkit's UTF-16 strings into
 * UTF-8 while keeping a table from each UTF-16 index to its byte offset. Prepare is the one path
 * that fills a layout: the base font, rich-text spans turned into Pango attributes, no-break
 * ranges, and word wrapping with an optional pass that sets a paragraph narrower to even out its
 * lines. MeasureText, WrappedLines and DrawText build a throwaway layout per call. TextLayout
 * keeps one for an edit and maps carets, hit tests and selections between UTF-16 indices and Pango
 * byte offsets. Every Pango call here runs with TextLock held, on one of two shared contexts.
 */
#include "toolkit/render/text_renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "toolkit/render/font_config.h"
#include "toolkit/render/line_breaking.h"
#include "toolkit/skin/rich_text.h"
#include "xml/utf.h"

namespace SkinUI {

namespace {

// A context for measuring (never bound to a surface) and one for drawing; both under TextLock,
// both released at exit before the font map.
struct SharedContext {
  // Each of the two statics below owns its own context. Only DrawText updates a context from its
  // cairo target, and it updates only the draw context.
  PangoContext* context = NewTextContext();
  ~SharedContext() { g_object_unref(context); }
};

// This function-local static is created on first use, and that first use happens under TextLock
// because every caller holds the lock.
PangoContext* MeasureContext() {
  static SharedContext shared;
  return shared.context;
}

PangoContext* DrawContext() {
  static SharedContext shared;
  return shared.context;
}

// The size is absolute: font.size logical pixels times PANGO_SCALE. The caller owns the returned
// description and frees it with pango_font_description_free, as Prepare does.
PangoFontDescription* Describe(const FontInfo& font) {
  PangoFontDescription* d = pango_font_description_new();
  const std::string face = WideToUtf8(font.face);
  pango_font_description_set_family(d, face.c_str());
  pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Widens one 8-bit channel of a 0xRRGGBB colour to Pango's 16-bit range. Multiplying by 257 maps
// 0xFF to 0xFFFF and 0x80 to 0x8080.
guint16 Channel(Color color, int shift) {
  return static_cast<guint16>(((color >> shift) & 0xFF) * 257);
}

// No break inside the ranges that East Asian typesetting keeps together.
void KeepTogether(PangoAttrList* attrs, std::u16string_view text, const std::vector<int>& offsets) {
  // KeepTogetherRanges yields UTF-16 index pairs, and offsets turns them into byte positions.
  // offsets must therefore come from the same text that is passed here.
  for (const auto& [first, last] : KeepTogetherRanges(text)) {
    PangoAttribute* a = pango_attr_allow_breaks_new(FALSE);
    a->start_index = static_cast<guint>(offsets[first]);
    a->end_index = static_cast<guint>(offsets[last]);
    pango_attr_list_insert(attrs, a);
  }
}

int LineCount(PangoLayout* layout) { return pango_layout_get_line_count(layout); }

// utf8 must be the exact text handed to the layout. The last line's bytes are cut out of it,
// turned back into UTF-16 and judged by IsOrphanLine. A one-line paragraph never counts.
bool EndsInOrphan(PangoLayout* layout, const std::string& utf8) {
  const int count = LineCount(layout);
  if (count < 2) return false;
  PangoLayoutLine* last = pango_layout_get_line_readonly(layout, count - 1);
  const std::u16string line =
      Utf8ToWide(utf8.substr(static_cast<size_t>(last->start_index),
                             static_cast<size_t>(last->length)));
  return IsOrphanLine(line);
}

// A paragraph that would leave one or two characters alone on its last line is set narrower,
// as narrow as its number of lines allows, so that its lines come out even. Returns the width
// used (the wrap width when nothing changed).
int EvenOutLines(PangoLayout* layout, const std::string& utf8, int wrapWidth) {
  if (!EndsInOrphan(layout, utf8)) return wrapWidth;
  const int lines = LineCount(layout);
  int fits = wrapWidth;  // the narrowest width known to keep the number of lines
  int low = wrapWidth / 2;
  // Binary search between half the wrap width and the full width for the narrowest width that
  // keeps the same line count, in at most 16 rounds. Example: wrap 200 with 3 lines tries 150 (3
  // lines, so fits=150), then 125 (4 lines, so low=125), then 137, and so on until low and fits
  // are adjacent. Half the width is taken as the lower bound without being tried.
  for (int guard = 0; guard < 16 && low < fits - 1; ++guard) {
    const int mid = (low + fits) / 2;
    pango_layout_set_width(layout, mid * PANGO_SCALE);
    if (LineCount(layout) == lines)
      fits = mid;
    else
      low = mid;
  }
  // The last trial may have left a too-narrow width on the layout, so the best width found is set
  // again.
  pango_layout_set_width(layout, fits * PANGO_SCALE);
  return fits;
}

// Fills the layout with the text: fonts, markup and wrapping; returns the width the lines were
// wrapped at (0 for one line). evenLines: set an orphaned last line's paragraph narrower. Hold
// TextLock.
int Prepare(PangoLayout* layout, const FontTable& fonts, int font, std::u16string_view text,
            int wrapWidth, bool rich, Color linkColor, bool evenLines = true) {
  const FontInfo& base = fonts.Get(font);
  PangoFontDescription* desc = Describe(base);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);

  std::vector<int> offsets;
  PangoAttrList* attrs = pango_attr_list_new();
  std::string utf8;
  std::u16string_view plain = text;
  RichText parsed;
  // In rich mode only the parsed plain text reaches Pango. Each span's UTF-16 start and end become
  // byte indices through the offsets of that parsed text.
  if (rich) {
    parsed = ParseRichText(text);
    plain = parsed.text;
    utf8 = Utf8WithOffsets(parsed.text, offsets);
    for (const RichSpan& span : parsed.spans) {
      const guint start = static_cast<guint>(offsets[span.start]);
      const guint end = static_cast<guint>(offsets[span.end]);
      auto add = [&](PangoAttribute* a) {
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs, a);
      };
      bool underline = span.underline;
      if (span.font) {
        const FontInfo& f = fonts.Get(*span.font);
        PangoFontDescription* d = Describe(f);
        add(pango_attr_font_desc_new(d));
        pango_font_description_free(d);
        // A span whose font has underline set is underlined even when the markup does not ask for
        // it.
        underline = underline || f.underline;
      }
      std::optional<Color> color = span.color;
      // A link takes linkColor only when its span names no colour of its own. Channel reads only
      // the RGB bits, so a colour's alpha is dropped.
      if (!color && span.link) color = linkColor;
      if (color)
        add(pango_attr_foreground_new(Channel(*color, 16), Channel(*color, 8), Channel(*color, 0)));
      if (underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
  } else {
    utf8 = Utf8WithOffsets(text, offsets);
  }
  // No-break ranges matter only when the text wraps. They use the same plain text and offsets as
  // the spans.
  if (wrapWidth > 0) KeepTogether(attrs, plain, offsets);
  // The base font's underline is one attribute spanning the whole UTF-8 text, from byte 0 to its
  // size.
  if (base.underline) {
    PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    a->start_index = 0;
    a->end_index = static_cast<guint>(utf8.size());
    pango_attr_list_insert_before(attrs, a);
  }
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  // A width of -1 turns wrapping off. The 0 returned tells callers the text is a single line.
  if (wrapWidth <= 0) {
    pango_layout_set_width(layout, -1);
    return 0;
  }
  pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
  // WORD_CHAR breaks at words, and breaks inside a word only when that word alone is wider than
  // the width.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  // MeasureText, WrappedLines and DrawText all take the default true, so what is measured and
  // listed matches what is drawn. TextLayout passes its own choice.
  return evenLines ? EvenOutLines(layout, utf8, wrapWidth) : wrapWidth;
}

// Logical extents come in Pango units. Rounding up means a 10.2-pixel width reports as 11, so a
// text is never measured narrower than it draws.
Size PixelSize(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {static_cast<int>(std::ceil(static_cast<double>(logical.width) / PANGO_SCALE)),
          static_cast<int>(std::ceil(static_cast<double>(logical.height) / PANGO_SCALE))};
}

// The alpha byte above bit 23 is ignored.
void SetSourceOpaque(cairo_t* cr, Color color) {
  cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       (color & 0xFF) / 255.0);
}

}  // namespace

// Encodes UTF-16 to UTF-8 by hand and records, for each UTF-16 index, the byte where its character
// starts; both halves of a surrogate pair get the same offset. Example: "a", "é", then one pair
// above U+FFFF take 1, 2 and 4 bytes, so the table is [0, 1, 3, 3, 7].
std::string Utf8WithOffsets(std::u16string_view text, std::vector<int>& byteOfUnit) {
  std::string out;
  out.reserve(text.size() * 3);
  // The table has size+1 entries, so the end of the text has an offset too, which end-exclusive
  // ranges need.
  byteOfUnit.assign(text.size() + 1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    byteOfUnit[i] = static_cast<int>(out.size());
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins the two halves: 0x10000 + (high - 0xD800) * 1024 + (low - 0xDC00).
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      byteOfUnit[i + 1] = static_cast<int>(out.size());
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // An unpaired half cannot be written in UTF-8, so it becomes the one-byte '?'. Its index
      // still gets its own offset.
      c = u'?';
    }
    if (c == 0) c = u' ';  // Pango takes no NUL inside a text
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  byteOfUnit[text.size()] = static_cast<int>(out.size());
  return out;
}

Size MeasureText(const FontTable& fonts, int font, std::u16string_view text, int wrapWidth,
                 bool rich) {
  // Empty text measures 0x0 without taking the lock.
  if (text.empty()) return {};
  std::lock_guard<std::mutex> hold(TextLock());
  PangoLayout* layout = pango_layout_new(MeasureContext());
  // Colours do not change a text's size, so the link colour passed is 0.
  Prepare(layout, fonts, font, text, wrapWidth, rich, 0);
  const Size size = PixelSize(layout);
  g_object_unref(layout);
  return size;
}

std::vector<std::u16string> WrappedLines(const FontTable& fonts, int font, std::u16string_view text,
                                         int wrapWidth) {
  std::vector<std::u16string> lines;
  if (text.empty()) return lines;
  std::lock_guard<std::mutex> hold(TextLock());
  PangoLayout* layout = pango_layout_new(MeasureContext());
  Prepare(layout, fonts, font, text, wrapWidth, false, 0);
  // The layout's own UTF-8 is read back, so each line's start_index and length index the same
  // bytes Pango laid out.
  const char* utf8 = pango_layout_get_text(layout);
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    const auto* line = static_cast<PangoLayoutLine*>(l->data);
    lines.push_back(Utf8ToWide(std::string(utf8 + line->start_index, line->length)));
  }
  g_object_unref(layout);
  return lines;
}

void DrawText(cairo_t* cr, const FontTable& fonts, const Rect& rect, std::u16string_view text,
              const TextStyle& style) {
  if (text.empty() || rect.IsEmpty()) return;
  std::lock_guard<std::mutex> hold(TextLock());
  PangoContext* context = DrawContext();
  // The draw context is re-synced with this cairo target before the layout is made, so fonts are
  // set up for it.
  pango_cairo_update_context(cr, context);
  PangoLayout* layout = pango_layout_new(context);
  // With wordBreak the text wraps at the rectangle's width; otherwise it stays one unwrapped line.
  const int wrap = style.wordBreak ? rect.Width() : 0;
  const int wrapped = Prepare(layout, fonts, style.font, text, wrap, style.rich, style.linkColor);
  PangoAlignment align = style.hAlign == HAlign::Center  ? PANGO_ALIGN_CENTER
                         : style.hAlign == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                         : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout, align);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double width = static_cast<double>(logical.width) / PANGO_SCALE;
  const double height = static_cast<double>(logical.height) / PANGO_SCALE;
  double x = rect.left;
  // A single line has no width for Pango to align within, so the code places it itself.
  // Subtracting logical.x puts the logical left edge exactly on x.
  if (wrap == 0) {
    // One line: align the line itself inside the rectangle.
    if (style.hAlign == HAlign::Center) x += (rect.Width() - width) / 2.0;
    if (style.hAlign == HAlign::Right) x += rect.Width() - width;
    x -= static_cast<double>(logical.x) / PANGO_SCALE;
  } else {
    // Lines set narrower than the rectangle keep their place in it.
    if (style.hAlign == HAlign::Center) x += (wrap - wrapped) / 2.0;
    if (style.hAlign == HAlign::Right) x += wrap - wrapped;
  }
  double y = rect.top;
  // Alignment uses the whole layout's height. A text taller than rect starts above rect.top when
  // centred or bottom-aligned, and the clip cuts it.
  if (style.vAlign == VAlign::Center) y += (rect.Height() - height) / 2.0;
  if (style.vAlign == VAlign::Bottom) y += rect.Height() - height;
  // save/restore keeps the clip and source colour to this one text.
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_clip(cr);
  SetSourceOpaque(cr, style.color);
  // Whole pixels vertically keep the baseline crisp.
  cairo_move_to(cr, std::round(x), std::round(y));
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

TextLayout::TextLayout(const FontTable& fonts, int font, std::u16string_view text, int wrapWidth,
                       HAlign align, bool evenLines) {
  // Plain text only: rich is false, so no markup is parsed.
  std::lock_guard<std::mutex> hold(TextLock());
  layout_ = pango_layout_new(MeasureContext());
  const int wrapped = Prepare(layout_, fonts, font, text, wrapWidth, false, 0, evenLines);
  // Alignment is set only when wrapping. A single line stays at x 0, and shiftX_ keeps its 0.
  if (wrapWidth > 0) {
    pango_layout_set_alignment(layout_, align == HAlign::Center  ? PANGO_ALIGN_CENTER
                                        : align == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
    // Lines set narrower than the wrap width stay where the alignment puts them in it.
    if (align == HAlign::Center) shiftX_ = (wrapWidth - wrapped) / 2;
    if (align == HAlign::Right) shiftX_ = wrapWidth - wrapped;
  }
  // The table comes from the same text converted the same way as in Prepare, so its offsets match
  // the layout's bytes.
  Utf8WithOffsets(text, byteOfUnit_);
  size_ = PixelSize(layout_);
  // The line height is taken from the first line's vertical range.
  PangoLayoutIter* iter = pango_layout_get_iter(layout_);
  int top = 0, bottom = 0;
  pango_layout_iter_get_line_yrange(iter, &top, &bottom);
  pango_layout_iter_free(iter);
  lineHeight_ = static_cast<int>(std::ceil(static_cast<double>(bottom - top) / PANGO_SCALE));
  // When Pango reports no height, the font size plus 4 pixels is used instead.
  if (lineHeight_ <= 0) lineHeight_ = fonts.Get(font).size + 4;
  // Empty text keeps one line's height, so the caret and the edit still have a line to occupy.
  if (text.empty()) size_ = {0, lineHeight_};
}

TextLayout::~TextLayout() {
  std::lock_guard<std::mutex> hold(TextLock());
  g_object_unref(layout_);
}

// An index past the end clamps to the end offset. With [0, 1, 3, 3, 7], index 9 gives 7.
int TextLayout::ByteOf(size_t index) const {
  if (index >= byteOfUnit_.size()) return byteOfUnit_.back();
  return byteOfUnit_[index];
}

// Returns the first index whose offset reaches byte. With [0, 1, 3, 3, 7], byte 3 gives 2 (the
// high half) and byte 2, inside "é", also gives 2. A byte beyond the text gives the last index.
size_t TextLayout::IndexOfByte(int byte) const {
  for (size_t i = 0; i < byteOfUnit_.size(); ++i)
    if (byteOfUnit_[i] >= byte) return i;
  return byteOfUnit_.size() - 1;
}

Rect TextLayout::CaretRect(size_t index) const {
  std::lock_guard<std::mutex> hold(TextLock());
  PangoRectangle strong;
  // Only the strong cursor is asked for; the weak one is not needed.
  pango_layout_get_cursor_pos(layout_, ByteOf(index), &strong, nullptr);
  const int x =
      static_cast<int>(std::lround(static_cast<double>(strong.x) / PANGO_SCALE)) + shiftX_;
  const int y = static_cast<int>(std::lround(static_cast<double>(strong.y) / PANGO_SCALE));
  int h = static_cast<int>(std::lround(static_cast<double>(strong.height) / PANGO_SCALE));
  // A zero-height cursor falls back to the line height.
  if (h <= 0) h = lineHeight_;
  return {x, y, x + 1, y + h};
}

size_t TextLayout::IndexAt(Point point) const {
  std::lock_guard<std::mutex> hold(TextLock());
  int byte = 0, trailing = 0;
  // The point is moved back by shiftX_ into the layout's own coordinates before Pango's hit test.
  pango_layout_xy_to_index(layout_, (point.x - shiftX_) * PANGO_SCALE, point.y * PANGO_SCALE,
                           &byte, &trailing);
  size_t index = IndexOfByte(byte);
  // trailing counts the characters past the hit byte. Each step moves one UTF-16 index, plus the
  // low half of a pair, without passing the end.
  for (int i = 0; i < trailing && index + 1 < byteOfUnit_.size(); ++i) {
    ++index;
    // Step over the low half of a surrogate pair.
    while (index + 1 < byteOfUnit_.size() && byteOfUnit_[index] == byteOfUnit_[index - 1]) ++index;
  }
  return index;
}

void TextLayout::Draw(cairo_t* cr, Point origin, Color color, size_t selStart, size_t selEnd,
                      Color selectionBk, Color selectionText) const {
  std::lock_guard<std::mutex> hold(TextLock());
  // The layout was made on the measure context, so it is re-synced with this cairo target before
  // it is shown.
  pango_cairo_update_layout(cr, layout_);
  cairo_save(cr);
  // The translation includes shiftX_, so every later coordinate, the selection rectangles
  // included, is relative to the layout.
  cairo_translate(cr, origin.x + shiftX_, origin.y);
  SetSourceOpaque(cr, color);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout_);
  if (selStart < selEnd) {
    // The selection's rectangles line by line, then the text once more inside them.
    const int a = ByteOf(selStart), b = ByteOf(selEnd);
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      const int lineStart = line->start_index, lineEnd = line->start_index + line->length;
      // from and to are the selected bytes that fall within this line.
      const int from = std::max(a, lineStart), to = std::min(b, lineEnd);
      PangoRectangle extents;
      pango_layout_iter_get_line_extents(iter, nullptr, &extents);
      // The second case covers a line whose selected part is empty while the selection runs on
      // past its end, such as an empty line or the break after its last character. It still gets a
      // rectangle from that point to the line's right edge.
      if (from < to || (from == to && b > lineEnd && a <= lineEnd)) {
        int x1 = 0, x2 = 0;
        pango_layout_line_index_to_x(line, from, FALSE, &x1);
        // When the selection reaches the line's end, the rectangle runs to the line's logical
        // right edge rather than stopping at the last character.
        if (to >= lineEnd) {
          x2 = extents.x + extents.width;
        } else {
          pango_layout_line_index_to_x(line, to, FALSE, &x2);
        }
        // In right-to-left text, index_to_x can fall as the index grows, so the two edges are
        // ordered.
        if (x2 < x1) std::swap(x1, x2);
        cairo_rectangle(cr, static_cast<double>(x1) / PANGO_SCALE,
                        static_cast<double>(extents.y) / PANGO_SCALE,
                        static_cast<double>(x2 - x1) / PANGO_SCALE,
                        static_cast<double>(extents.height) / PANGO_SCALE);
      }
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // All the rectangles become one clip. The paint fills only them, and the text is drawn again
    // in selectionText over that fill, while text outside the selection keeps its first drawing.
    cairo_clip(cr);
    SetSourceOpaque(cr, selectionBk);
    cairo_paint(cr);
    SetSourceOpaque(cr, selectionText);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout_);
  }
  cairo_restore(cr);
}

}  // namespace SkinUI
