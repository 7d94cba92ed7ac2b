#include "xml/open_names.h"

#include "xml/xml_text.h"

namespace {

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// The characters after which NameMatches lets a longer requested name match a shorter one.
bool EndsNamePart(char16_t c) {
  return c == ' ' || c == '=' || c == '/' || c == '[' || c == ']';
}

}  // namespace

uint64_t OpenNames::Step(uint64_t hash, char16_t c) const {
  if (ignoreCase_) c = FoldAscii(c);
  hash = (hash ^ (c & 0xFF)) * kFnvPrime;
  return (hash ^ (c >> 8)) * kFnvPrime;
}

uint64_t OpenNames::Hash(std::u16string_view name) const {
  uint64_t hash = kFnvOffset;
  for (char16_t c : name) hash = Step(hash, c);
  return hash;
}

void OpenNames::Add(std::u16string_view name) {
  ++counts_[Hash(name)];
}

void OpenNames::Remove(std::u16string_view name) {
  auto it = counts_.find(Hash(name));
  if (it != counts_.end() && --it->second == 0) counts_.erase(it);
}

bool OpenNames::MayMatch(std::u16string_view endName) const {
  uint64_t hash = kFnvOffset;
  for (char16_t c : endName) {
    // The part before c, when c may follow a matching name.
    if (EndsNamePart(c) && counts_.count(hash) != 0) return true;
    hash = Step(hash, c);
  }
  return counts_.count(hash) != 0;
}
