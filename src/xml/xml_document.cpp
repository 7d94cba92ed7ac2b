/*
 * Builds the element index in one pass. Parse resets the records, finds the NUL that ends the text
 * and gives BuildStructure the length before it. BuildStructure scans nodes and links each element
 * as the last child of the innermost open one. It keeps the open stack and an OpenNames count in
 * step, and repairs mismatched or missing end tags through CloseNotEnded. SetProblem keeps the
 * first problem, and the ill-formed flag on record 0 joins the single-root check in Parse's
 * result. In each sibling list the first child's prev points at the last child.
 */
#include "xml/xml_document.h"

#include <algorithm>
#include <vector>

#include "xml/open_names.h"
#include "xml/xml_chars.h"
#include "xml/xml_scanner.h"
#include "xml/xml_text.h"

namespace {

std::u16string_view TagNameAt(const std::u16string& text, uint32_t lt) {
  uint32_t size = static_cast<uint32_t>(text.size());
  return std::u16string_view(text.data() + lt + 1, ScanTagNameLength(text.data(), size, lt + 1));
}

// Concatenates ASCII pieces, names and offsets into one message.
struct Message {
  std::u16string text;
  Message& operator<<(const char* ascii) {
    AppendAscii(text, ascii);
    return *this;
  }
  Message& operator<<(std::u16string_view name) {
    text.append(name);
    return *this;
  }
  Message& operator<<(uint32_t number) {
    AppendNumber(text, number);
    return *this;
  }
};

}  // namespace

XmlDocument::XmlDocument() {
  LoadText(std::u16string_view());
}

XmlDocument::XmlDocument(std::u16string_view text) {
  LoadText(text);
}

bool XmlDocument::LoadText(std::u16string_view text) {
  text_.assign(text.data(), text.size());
  message_.clear();
  return Parse();
}

bool XmlDocument::LoadText(std::u16string&& text) {
  text_ = std::move(text);
  message_.clear();
  return Parse();
}

bool XmlDocument::LoadText(const char16_t* text) {
  return LoadText(text ? std::u16string_view(text) : std::u16string_view());
}

void XmlDocument::SetProblem(std::u16string message) {
  // Only the first problem of a parse is kept, and later ones are dropped.
  if (message_.empty()) message_ = std::move(message);
}

bool XmlDocument::Parse() {
  std::u16string earlier;
  // The message from before this parse is set aside and joined in front at the end. With "A" kept
  // and "No root element" found, the result is "A, No root element". LoadText clears it first, so
  // its parses start with no prefix.
  earlier.swap(message_);
  const uint32_t size = static_cast<uint32_t>(text_.size());
  records_.Reset(size / 64 + 8);
  // Record 0 covers the whole text, and its first child is the root.
  records_[0].length = size;
  // A NUL ends the text.
  const uint32_t end =
      static_cast<uint32_t>(FindXmlChar(text_.data(), text_.data() + size, u'\0') - text_.data());
  if (end == 0) {
    message_ = u"Empty document";
  } else {
    BuildStructure(end);
  }
  const uint32_t root = records_[0].firstChild;
  // The root checks run only for a non-empty text, so an empty one reports "Empty document" alone.
  if (end != 0) {
    if (root == 0) {
      message_ = u"No root element";
    } else if (records_[root].next != 0) {
      message_ = u"Root element has sibling";
    }
  }
  // The cursor is reset after every parse, whether it succeeded or not.
  Rewind();
  if (!earlier.empty()) {
    if (!message_.empty()) earlier.append(u", ");
    earlier.append(message_);
    message_.swap(earlier);
  }
  const bool illFormed = records_[0].levelFlags & ElementRecord::kFlagIllFormed;
  // Well formed means non-empty, with no scan or tag problem flagged, and exactly one top-level
  // element.
  return end != 0 && !illFormed && root != 0 && records_[root].next == 0;
}

// Appends in constant time: the first child's prev points at the last child, so no walk along the
// siblings is needed. Only the first child carries the first-child flag.
void XmlDocument::LinkLastChild(uint32_t parent, uint32_t index) {
  ElementRecord& p = records_[parent];
  ElementRecord& r = records_[index];
  r.parent = parent;
  r.next = 0;
  if (p.firstChild == 0) {
    p.firstChild = index;
    // A lone child is its own prev, which keeps the rule that the first child's prev is the last
    // child.
    r.prev = index;
    r.levelFlags |= ElementRecord::kFlagFirstChild;
    return;
  }
  ElementRecord& first = records_[p.firstChild];
  records_[first.prev].next = index;
  r.prev = first.prev;
  first.prev = index;
}

void XmlDocument::LinkAfter(uint32_t sibling, uint32_t index) {
  ElementRecord& s = records_[sibling];
  ElementRecord& r = records_[index];
  r.parent = s.parent;
  r.prev = sibling;
  r.next = s.next;
  if (s.next) {
    records_[s.next].prev = index;
  } else {
    // When the sibling was last, the new record becomes last, and the first child's prev must
    // follow it.
    records_[records_[s.parent].firstChild].prev = index;
  }
  s.next = index;
}

void XmlDocument::CloseNotEnded(uint32_t index, bool moveChildrenUp, uint32_t levelDrop,
                                uint32_t openChild) {
  ElementRecord& r = records_[index];
  // An unended element spans only its start tag, so its content no longer lies inside it.
  r.length = records_.StartTagLength(index);
  r.levelFlags |= ElementRecord::kFlagNotEnded;
  // Any unended element makes the whole document ill formed.
  records_[0].levelFlags |= ElementRecord::kFlagIllFormed;
  if (!moveChildrenUp || r.firstChild == 0) return;
  // The children follow it as siblings; it is the last child of its parent while it is open.
  const uint32_t first = r.firstChild;
  const uint32_t last = records_[first].prev;
  r.firstChild = 0;
  r.next = first;
  records_[first].prev = index;
  // The old first child now sits in the middle of a sibling list, so it loses the flag.
  records_[first].levelFlags &= ~ElementRecord::kFlagFirstChild;
  // The children chain on behind it without relinking each one, because it is its parent's last
  // child. The parent's last child becomes the former last grandchild.
  records_[records_[r.parent].firstChild].prev = last;
  auto shallower = [levelDrop](uint32_t& levelFlags) {
    // The subtraction floors at zero, so no level wraps around.
    const uint32_t level = levelFlags & ElementRecord::kLevelMask;
    levelFlags =
        (levelFlags & ~ElementRecord::kLevelMask) | (level > levelDrop ? level - levelDrop : 0);
  };
  // Each moved subtree is levelDrop levels shallower; of the open child only the element itself,
  // as its content moves again when it is closed.
  std::vector<uint32_t> pending;
  for (uint32_t c = first; c; c = records_[c].next) {
    records_[c].parent = r.parent;
    if (c == openChild) {
      shallower(records_[c].levelFlags);
    } else {
      pending.push_back(c);
    }
  }
  // An explicit stack walks deep subtrees without recursion.
  while (!pending.empty()) {
    uint32_t c = pending.back();
    pending.pop_back();
    shallower(records_[c].levelFlags);
    for (uint32_t g = records_[c].firstChild; g; g = records_[g].next) pending.push_back(g);
  }
}

void XmlDocument::BuildStructure(uint32_t end) {
  const char16_t* text = text_.data();
  const bool ignoreCase = docFlags_ & kFlagIgnoreCase;
  std::vector<uint32_t> open;
  open.reserve(6);
  OpenNames openNames(ignoreCase);
  // Names are read straight from the text at each record's start, bounded by end.
  auto nameOf = [&](uint32_t index) {
    return ElementNameAt(text + records_[index].start, text + end);
  };
  XmlNode node;
  uint32_t pos = 0;
  while (pos < end) {
    pos = ScanXmlNode(text, end, pos, node);
    switch (node.kind) {
      case XmlNodeKind::kElement: {
        // The parent is the innermost open element, or record 0 at top level.
        const uint32_t parent = open.empty() ? 0 : open.back();
        const uint32_t index = records_.Allocate();
        ElementRecord& r = records_[index];
        r.start = node.start;
        // Depth is clamped so that a pathological nesting cannot spill into the flag bits.
        r.levelFlags =
            std::min<uint32_t>(static_cast<uint32_t>(open.size()), ElementRecord::kLevelMask);
        LinkLastChild(parent, index);
        // The end-tag length stays 0 until a matching end tag arrives.
        records_.SetTagLengths(index, node.length, 0);
        if (node.emptyElement) {
          // A self-closed element is complete at once and never enters the open stack.
          r.length = node.length;
        } else {
          // Capacity grows by hand, from 6 to 18 to 42.
          if (open.size() == open.capacity()) open.reserve(open.capacity() * 2 + 6);
          open.push_back(index);
          // Every push has a matching Add, and every pop below has a matching Remove, which keeps
          // OpenNames in step with the open stack.
          openNames.Add(nameOf(index));
        }
        break;
      }
      case XmlNodeKind::kEndTag: {
        const std::u16string_view endName(text + node.nameStart, node.nameLength);
        size_t k = open.size();
        bool found = false;
        // When no open name can match, the stack walk is skipped entirely.
        const bool mayMatch = openNames.MayMatch(endName);
        // The walk goes from the innermost element outward, so the nearest open element of that
        // name is taken. In <a><b><a></b>, the end tag closes b and leaves the inner a unended.
        while (mayMatch && k > 0) {
          --k;
          if (NameMatches(nameOf(open[k]), endName, ignoreCase)) {
            found = true;
            break;
          }
        }
        if (!found) {
          SetProblem(
              (Message() << "No start tag for end tag '" << endName << "' at offset " << node.start)
                  .text);
          // A stray end tag is dropped, and the open stack stays as it was.
          records_[0].levelFlags |= ElementRecord::kFlagIllFormed;
          break;
        }
        if (k + 1 < open.size()) {
          const uint32_t inner = open.back();
          SetProblem((Message() << "End tag '" << endName << "' at offset " << node.start + 1
                                << " does not match start tag '"
                                << TagNameAt(text_, records_[inner].start) << "' at offset "
                                << records_[inner].start)
                         .text);
          // Outermost first: each one's content moves up behind it, so every moved subtree is
          // walked once (innermost first walked the deeper content again at every level, which
          // grew with the square of the nesting).
          for (size_t j = k + 1; j < open.size(); ++j) {
            // Example with k = 0 and open [a, b, c]. First b's children, c among them, become a's
            // children at level 1, a drop of 1. Then c's children, at level 3, drop 2 and also
            // join a at level 1.
            CloseNotEnded(open[j], true, static_cast<uint32_t>(j - k),
                          j + 1 < open.size() ? open[j + 1] : 0);
          }
        }
        // Every element popped here, ended or not, leaves the name count.
        for (size_t j = k; j < open.size(); ++j) openNames.Remove(nameOf(open[j]));
        const uint32_t index = open[k];
        ElementRecord& r = records_[index];
        // The length runs from the '<' of the start tag to the end of the end tag.
        r.length = node.start + node.length - r.start;
        records_.SetTagLengths(index, records_.StartTagLength(index), node.length);
        // The matched element and everything inside it leave the stack.
        open.resize(k);
        break;
      }
      case XmlNodeKind::kError: {
        std::u16string m;
        AppendScanProblemMessage(node.problem, node.problemOffset, m);
        SetProblem(std::move(m));
        records_[0].levelFlags |= ElementRecord::kFlagIllFormed;
        // Every element still open when the scan error occurs is marked as holding it.
        for (uint32_t index : open) records_[index].levelFlags |= ElementRecord::kFlagErrorInside;
        break;
      }
      default:
        break;
    }
  }
  if (!open.empty()) {
    // Only the innermost unended element is named in the message.
    const uint32_t inner = open.back();
    SetProblem((Message() << "Element '" << TagNameAt(text_, records_[inner].start)
                          << "' at offset " << records_[inner].start << " not ended")
                   .text);
    // At the end of the text the open elements keep their children: a cut-off document keeps
    // its nesting and its single root.
    for (size_t j = open.size(); j > 0; --j) CloseNotEnded(open[j - 1], false, 0, 0);
  }
}
