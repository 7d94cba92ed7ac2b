/*
 * Builds and takes apart sample-setup packages: a program image, then deterministic padding, then
 * the serialized settings text, then a 24-byte trailer with the two sizes and a magic tag.
 * BuildPackage strips any trailer already present with Unpack, rewrites the ELF version section
 * through PatchVersionSection, and then appends the padding, the text and the trailer. Unpack and
 * ParseTrailer read the same layout back from the end of a file. Settings is an ordered key/value
 * map seeded with defaults, so Parse only overrides the keys it finds and Serialize writes the
 * keys in sorted order, which makes equal settings give equal bytes.
 */
#include "tools/sample-setup/package_format.h"

#include <elf.h>

#include <cstring>

namespace sample_setup {

namespace {

// Reads eight bytes at offset as a little-endian value, starting from the highest byte so each
// shift moves earlier bytes up; bytes 01 00 00 00 00 00 00 00 give 1. The caller must make sure
// offset + 8 lies within bytes.
uint64_t ReadU64(const std::string& bytes, size_t offset) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

// Writes v as eight bytes, lowest first, which is the order ReadU64 reads back.
void AppendU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Deterministic filler, so equal requests give equal packages (and equal digests).
void AppendPadding(std::string& out, uint64_t size) {
  // Seeding with the size makes padding of different lengths differ, while one length always
  // yields the same bytes.
  uint64_t state = 0x9E3779B97F4A7C15ULL ^ size;
  out.reserve(out.size() + size);
  for (uint64_t i = 0; i < size; ++i) {
    // An xorshift step with shifts 13, 7 and 17; only the low byte of each state is emitted.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    out += static_cast<char>(state & 0xFF);
  }
}

}  // namespace

// Starts from the full default set, so Get and Parse give the defaults for any key a package does
// not carry.
Settings::Settings() {
  values_ = {
      {"role", "setup"},    {"brand", "Veltrin"},      {"product", "Capturo"},
      {"pid", "0"},         {"version", "1.0.0.0"},    {"exe", "Capturo"},
      {"exit_code", "0"},   {"hang_at", "-1"},         {"progress_step", "5"},
      {"step_ms", "0"},     {"payload_bytes", "4096"}, {"copydata", "sample-setup done"},
      {"start_record", ""}, {"fail_once_marker", ""},
  };
}

// An unknown key gives an empty string, not an error.
std::string Settings::Get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

// Reads an optional leading '-' and then decimal digits up to the first non-digit, so "12abc"
// gives 12, "abc" and "" give 0, and "-1" gives -1.
int64_t Settings::GetNumber(const std::string& key) const {
  std::string text = Get(key);
  size_t i = 0;
  bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  int64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stops before n * 10 + 9 could pass INT64_MAX, so a very long digit string returns the prefix
    // read so far.
    if (n > (INT64_MAX - 9) / 10) break;
    n = n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

void Settings::Set(const std::string& key, std::string value) {
  values_[key] = std::move(value);
}

// std::map iterates in key order, so equal settings always serialize to the same text.
std::string Settings::Serialize() const {
  std::string out;
  for (const auto& [key, value] : values_) out += key + "=" + value + "\n";
  return out;
}

// Starts from the defaults and overrides one key per "key=value" line. Lines without '=' or with
// an empty key are skipped, and a later duplicate key wins. The value keeps everything after the
// first '=', so "a=b=c" sets a to "b=c".
Settings Settings::Parse(std::string_view text) {
  Settings settings;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After the last line, end equals text.size(), so pos moves past the end and the loop stops.
    pos = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    settings.Set(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return settings;
}

// Layout of last: the settings size at byte 0, the padding size at byte 8 and the magic at byte
// 16.
std::optional<TrailerInfo> ParseTrailer(std::string_view last, uint64_t fileSize) {
  if (last.size() != kTrailerSize || fileSize < kTrailerSize ||
      std::memcmp(last.data() + 16, kTrailerMagic, 8) != 0) {
    return std::nullopt;
  }
  std::string bytes(last);
  TrailerInfo info{ReadU64(bytes, 0), ReadU64(bytes, 8)};
  uint64_t body = fileSize - kTrailerSize;
  // Each size is checked against the body on its own, so their sum is never formed and cannot
  // wrap. Passing this check means ProgramSize cannot go below zero.
  if (info.settingsSize > body || info.paddingSize > body - info.settingsSize) return std::nullopt;
  return info;
}

Unpacked Unpack(const std::string& fileBytes) {
  Unpacked result;
  size_t n = fileBytes.size();
  std::optional<TrailerInfo> info;
  if (n >= kTrailerSize)
    info = ParseTrailer(std::string_view(fileBytes).substr(n - kTrailerSize), n);
  // A file too short for a trailer, or without a valid one, is taken whole as the program and
  // keeps the default settings.
  if (!info) {
    result.program = fileBytes;
    return result;
  }
  // The settings text starts right after the padding, at program + paddingSize.
  uint64_t program = info->ProgramSize(n);
  result.settings = Settings::Parse(
      std::string_view(fileBytes).substr(program + info->paddingSize, info->settingsSize));
  result.program = fileBytes.substr(0, program);
  return result;
}

bool PatchVersionSection(std::string& elf, std::string_view version) {
  if (elf.size() < sizeof(Elf64_Ehdr) || std::memcmp(elf.data(), ELFMAG, SELFMAG) != 0 ||
      elf[EI_CLASS] != ELFCLASS64) {
    return false;
  }
  Elf64_Ehdr eh;
  std::memcpy(&eh, elf.data(), sizeof eh);
  // The division bounds e_shnum without multiplying, so a huge count cannot wrap past the image
  // size.
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum ||
      eh.e_shoff > elf.size() || eh.e_shnum > (elf.size() - eh.e_shoff) / sizeof(Elf64_Shdr)) {
    return false;
  }
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, elf.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    return sh;
  };
  Elf64_Shdr names = section(eh.e_shstrndx);
  // The section-name table must lie wholly inside the image before any name is compared.
  if (names.sh_offset > elf.size() || names.sh_size > elf.size() - names.sh_offset) return false;
  const char wanted[] = ".nuv_version";
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh = section(i);
    // sizeof wanted includes the terminating NUL, so only a name that ends there matches, not a
    // longer name with the same prefix.
    if (sh.sh_name + sizeof wanted > names.sh_size) continue;
    if (std::memcmp(elf.data() + names.sh_offset + sh.sh_name, wanted, sizeof wanted) != 0) {
      continue;
    }
    // The version must leave room for at least one NUL, so a 32-byte section takes at most 31
    // characters. A SHT_NOBITS section has no file bytes to write.
    if (sh.sh_type == SHT_NOBITS || sh.sh_offset > elf.size() ||
        sh.sh_size > elf.size() - sh.sh_offset || version.size() >= sh.sh_size) {
      return false;
    }
    // Zeroing the whole section first keeps no tail of a longer old version, and it leaves the new
    // text NUL-terminated.
    std::memset(elf.data() + sh.sh_offset, 0, sh.sh_size);
    std::memcpy(elf.data() + sh.sh_offset, version.data(), version.size());
    return true;
  }
  return false;
}

std::optional<std::string> BuildPackage(const std::string& program, const Settings& settings,
                                        uint64_t totalSize) {
  // Unpacking first lets an already built package be rebuilt without stacking a second trailer.
  std::string out = Unpack(program).program;
  if (!PatchVersionSection(out, settings.Get("version"))) return std::nullopt;
  std::string text = settings.Serialize();
  // The size of everything but the padding. A 100000-byte program, 300 bytes of text and the
  // 24-byte trailer give fixed = 100324, so a totalSize of 1000000 adds 899676 bytes of padding.
  uint64_t fixed = out.size() + text.size() + kTrailerSize;
  uint64_t padding = 0;
  if (totalSize != 0) {
    if (totalSize < fixed) return std::nullopt;
    padding = totalSize - fixed;
  }
  AppendPadding(out, padding);
  // Appends in the order Unpack and ParseTrailer expect: text, settings size, padding size, magic.
  out += text;
  AppendU64(out, text.size());
  AppendU64(out, padding);
  out.append(kTrailerMagic, 8);
  return out;
}

}  // namespace sample_setup
