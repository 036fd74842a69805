/*
 * Converts text between UTF-8 and UTF-16 and compares or lowers names under three nested
 * case-folding rules. Utf8ToUtf16 decodes each sequence from its lead byte and checks its
 * continuation bytes, overlong forms, range and surrogates. Each rejected lead byte becomes
 * U+FFFD, and decoding moves on by one byte. Utf16ToUtf8 joins surrogate pairs and hands each code
 * point to AppendUtf8. The folds chain: LowerLatinCase falls back to LowerLatin1Case, which falls
 * back to LowerAsciiCase, and each comparison passes one of them to EqualsFolded.
 */
#include "fs/text.h"

#include <cstdint>
#include <cstring>

namespace vexilo::fs {

namespace {

// Written for each rejected UTF-8 lead byte and for each unpaired surrogate.
constexpr char16_t kReplacement = 0xFFFD;

// The encoded length follows the code point's range: below 0x80 one byte, below 0x800 two, below
// 0x10000 three, otherwise four. For example, U+00E9 gives 0xC3 0xA9. The only caller here passes
// no surrogate and nothing above U+10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Each range is offset to its place in the alphabet. For example, 'c' gives 2 + 26 = 28. The
// padding '=' gives -1, like any other character.
int Base64DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Delegates to the overload below and drops its validity flag.
std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  Utf8ToUtf16(utf8, out);
  return out;
}

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out) {
  // A UTF-8 text never takes more UTF-16 units than it has bytes: the units
  // are written in place and the text cut to what was written.
  out.resize(utf8.size());
  bool valid = true;
  char16_t* const first = out.data();
  char16_t* to = first;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    // Eight ASCII bytes at a time while they last.
    while (i + 8 <= n) {
      uint64_t eight;
      std::memcpy(&eight, utf8.data() + i, 8);
      // A set top bit in any of the eight bytes hands this position to the byte-by-byte path. The
      // test does not depend on byte order, because it masks every byte.
      if ((eight & 0x8080808080808080u) != 0) break;
      for (int k = 0; k < 8; ++k) to[k] = static_cast<uint8_t>(utf8[i + k]);
      to += 8;
      i += 8;
    }
    // The fast loop may have consumed the whole input.
    if (i == n) break;
    const auto b0 = static_cast<uint8_t>(utf8[i]);
    if (b0 < 0x80) {
      *to++ = b0;
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    uint32_t min;
    // The lead byte's pattern gives the sequence length. `min` is the smallest code point needing
    // that length, so overlong forms are refused: C0 80 decodes to 0, which is below 0x80.
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1; cp = b0 & 0x1F; min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2; cp = b0 & 0x0F; min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3; cp = b0 & 0x07; min = 0x10000;
    } else {
      *to++ = kReplacement;
      // A stray continuation byte or a byte from F8 to FF cannot start a sequence.
      valid = false;
      ++i;
      continue;
    }
    bool ok = true;
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
      // Stops at the end of input or at the first byte not of the form 10xxxxxx.
      if (j >= n || (static_cast<uint8_t>(utf8[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<uint8_t>(utf8[j]) & 0x3F);
    }
    // Only the lead byte is consumed, so the bytes after it are decoded again on their own. For
    // example, a trailing E2 82 gives two U+FFFD: first E2, then 82 as a stray continuation.
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      *to++ = kReplacement;
      valid = false;
      ++i;
      continue;
    }
    if (cp < 0x10000) {
      *to++ = static_cast<char16_t>(cp);
    } else {
      // Splits the remaining 20 bits into a high and a low surrogate. For example, U+1F600 leaves
      // 0xF600, which gives D83D DE00.
      cp -= 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    // Skips the whole accepted sequence.
    i = j;
  }
  // Every byte yields at most one unit, so this only shrinks the text.
  out.resize(static_cast<size_t>(to - first));
  return valid;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  const size_t n = utf16.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = utf16[i];
    // A high surrogate followed by a low one is joined. For example, D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

char16_t LowerAsciiCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string UpperAsciiCase(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper;
}

char16_t LowerLatin1Case(char16_t c) {
  // Maps U+00C0-U+00DE, except U+00D7, up by 32. For example, U+00C9 becomes U+00E9.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return LowerAsciiCase(c);
}

char16_t LowerLatinCase(char16_t c) {
  // Latin Extended-A pairs capital and small at even and odd positions,
  // shifted by one between U+0139 and U+0148 and between U+0179 and U+017E.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c | 1);
  // In these ranges the capitals are odd. For example, U+0141 becomes U+0142.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return (c & 1) ? static_cast<char16_t>(c + 1) : c;
  }
  // The one capital here whose small letter lies outside the block.
  if (c == 0x178) return 0xFF;
  return LowerLatin1Case(c);
}

namespace {

template <typename TChar, typename TFold>
bool EqualsFolded(std::basic_string_view<TChar> a, std::basic_string_view<TChar> b, TFold fold) {
  // Unequal lengths never reach the fold.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Names are mostly given as they are spelt: equal characters need no
    // folding.
    if (a[i] != b[i] && fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualsFolded(a, b, [](char16_t c) { return LowerAsciiCase(c); });
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return EqualsFolded(a, b, [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
}

bool EndsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view suffix) {
  // Checking the size first keeps the subtraction from wrapping around.
  return text.size() >= suffix.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsIgnoringAsciiCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  // Tries every start position. An empty `part` matches at position 0, so it is found in any text,
  // including an empty one.
  for (size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (EqualsIgnoringAsciiCase(text.substr(at, part.size()), part)) return true;
  }
  return false;
}

bool EqualsIgnoringLatin1Case(std::u16string_view a, std::u16string_view b) {
  return EqualsFolded(a, b, [](char16_t c) { return LowerLatin1Case(c); });
}

bool StartsWithIgnoringLatin1Case(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringLatin1Case(text.substr(0, prefix.size()), prefix);
}

bool EqualsIgnoringLatinCase(std::u16string_view a, std::u16string_view b) {
  return EqualsFolded(a, b, [](char16_t c) { return LowerLatinCase(c); });
}

// Folds unit by unit, so the length is unchanged.
std::u16string LowerLatinCase(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) c = LowerLatinCase(c);
  return result;
}

}  // namespace vexilo::fs
