/*
 * Decides a keydown in three steps: a held modifier refuses it, then the table of named keys is
 * searched, and whatever is left must be exactly one UTF-8 character, which pc::keyForCharacter
 * turns into a key.
 */
#include "host/web/web_keys.h"

#include <array>

#include "pc/cp437.h"
#include "pc/scan_codes.h"

namespace host {

namespace {

using pc::extendedKey;
namespace scan = pc::scan;

using DomKey = pc::KeyMapping<std::string_view>;

constexpr std::array<DomKey, 24> kDomKeys = {{
    {"Enter", pc::kEnterKey},
    {"Escape", pc::kEscKey},
    {"Backspace", pc::kBackspaceKey},
    {"Tab", pc::kTabKey},
    {"ArrowUp", extendedKey(scan::kUp)},
    {"ArrowDown", extendedKey(scan::kDown)},
    {"ArrowLeft", extendedKey(scan::kLeft)},
    {"ArrowRight", extendedKey(scan::kRight)},
    {"Home", extendedKey(scan::kHome)},
    {"End", extendedKey(scan::kEnd)},
    {"PageUp", extendedKey(scan::kPgUp)},
    {"PageDown", extendedKey(scan::kPgDn)},
    {"Insert", extendedKey(scan::kIns)},
    {"Delete", extendedKey(scan::kDel)},
    {"F1", pc::functionKey(1)},
    {"F2", pc::functionKey(2)},
    {"F3", pc::functionKey(3)},
    {"F4", pc::functionKey(4)},
    {"F5", pc::functionKey(5)},
    {"F6", pc::functionKey(6)},
    {"F7", pc::functionKey(7)},
    {"F8", pc::functionKey(8)},
    {"F9", pc::functionKey(9)},
    {"F10", pc::functionKey(10)},
}};

}  // namespace

std::optional<pc::Key> PcKeyForKeydown(std::string_view key, bool ctrl, bool alt, bool meta) {
  // Comes before the table search, so Ctrl+Enter or Alt+F1 gives nothing although both names are
  // listed there. Shift is no parameter, since the name already shows its effect ("a" or "A").
  if (ctrl || alt || meta) return std::nullopt;
  if (std::optional<pc::Key> named = pc::findKey(kDomKeys, key)) return named;
  // A key that types has the one character it types as its name; the names of the others
  // ("Shift", "Dead", "Unidentified") are longer.
  std::size_t at = 0;
  char32_t ch = 0;
  // `at` ends up just past the decoded character: a two-byte "é" leaves it at 2, the name's size,
  // and passes, while "Shift" leaves it at 1 of 5.
  if (!pc::nextUtf8(key, at, ch) || at != key.size()) return std::nullopt;
  return pc::keyForCharacter(ch);
}

}  // namespace host
