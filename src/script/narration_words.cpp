/*
 * Turns a voice file's name into the name of its words file, and that file's bytes into a single
 * line of words. readNarrationWords chains readWordsFile and narrationWords, while
 * whyNoNarrationWords runs the same conversion to explain a refusal. No state is kept between
 * calls.
 */
#include "script/narration_words.h"

#include <fstream>
#include <system_error>

#include "pc/cp437.h"

namespace script {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kByteOrderMark = 0xFEFF;

// Blanks, line breaks and the other control characters all part words.
bool partsWords(char32_t ch) {
  return ch <= 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0) || ch == 0x2028 || ch == 0x2029;
}

}  // namespace

std::optional<std::string> narrationWordsName(std::string_view voiceFile) {
  const std::filesystem::path path{std::string(voiceFile)};
  if (voiceFile.empty() || path.is_absolute()) return std::nullopt;
  for (const std::filesystem::path& part : path)
    if (part == "..") return std::nullopt;
  const std::size_t leaf = voiceFile.find_last_of("/\\");
  const std::size_t dot = voiceFile.rfind('.');
  // A dot before the last separator belongs to a folder, so "a.b/voice" becomes "a.b/voice.txt".
  const bool hasSuffix =
      dot != std::string_view::npos && (leaf == std::string_view::npos || dot > leaf);
  return std::string(voiceFile.substr(0, hasSuffix ? dot : voiceFile.size())) + ".txt";
}

std::optional<std::string> whyNoNarrationWords(std::string_view bytes) {
  if (bytes.size() > kLongestNarrationWords)
    return "it is over " + std::to_string(kLongestNarrationWords) + " bytes";
  // Size is ruled out above, so nothing here can only mean that no words were left.
  if (!narrationWords(bytes)) return "it holds no words";
  return std::nullopt;
}

std::optional<std::string> narrationWords(std::string_view bytes) {
  if (bytes.size() > kLongestNarrationWords) return std::nullopt;
  std::string words;
  bool gap = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t at = i;
    char32_t ch = 0;
    // The loop has no step of its own: nextUtf8 must move i on even when it fails.
    if (!pc::nextUtf8(bytes, i, ch)) ch = kReplacement;
    if (at == 0 && ch == kByteOrderMark) continue;
    if (partsWords(ch)) {
      // The blank is only noted here and written before the next word, so none leads or trails.
      gap = !words.empty();
      continue;
    }
    if (gap) words += ' ';
    gap = false;
    pc::appendUtf8(words, ch);
  }
  if (words.empty()) return std::nullopt;
  return words;
}

std::optional<std::string> readWordsFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte past the limit is enough to know a file is over it.
  std::string bytes(kLongestNarrationWords + 1, '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  // A file shorter than the buffer sets eof and fail but not bad, so its gcount bytes are kept.
  if (in.bad()) return std::nullopt;
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

std::optional<std::string> readNarrationWords(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = readWordsFile(path);
  if (!bytes) return std::nullopt;
  return narrationWords(*bytes);
}

}  // namespace script
