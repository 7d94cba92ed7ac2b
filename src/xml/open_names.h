// The names of the elements still open while a document's structure is built, counted by a hash
// of the name, so that an end tag no open element can take is recognised without walking up the
// whole stack of open elements. Without it, a text of thousands of end tags that match nothing
// inside thousands of open elements took a time that grew with the product of the two (0.6 s for
// a 100 KB reply, about a minute for 1 MB).
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

class OpenNames {
 public:
  // ignoreCase: names compare with ASCII letters folded, as NameMatches does.
  explicit OpenNames(bool ignoreCase) : ignoreCase_(ignoreCase) {}

  void Add(std::u16string_view name);
  void Remove(std::u16string_view name);

  // False only when no open element can match the end tag's name under NameMatches: none is
  // named like it, nor like a part of it that ends before one of space = / [ ]. True may be a
  // hash collision; the caller's walk then finds nothing, as it would have.
  bool MayMatch(std::u16string_view endName) const;

 private:
  uint64_t Step(uint64_t hash, char16_t c) const;
  uint64_t Hash(std::u16string_view name) const;

  bool ignoreCase_;
  std::unordered_map<uint64_t, uint32_t> counts_;
};
