#pragma once
// The words of a voiced narration: a voice file NAME.vox may have its words in NAME.txt beside
// it (UTF-8, one paragraph), so that a transcript, the captions and a screen reader can say what
// the voice says. The file is read as data only, and only as far as the longest words a
// narration is given. The show reads them as it narrates, and `dvscript check` with the same
// rules notes a voice file without them.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace script {

// The most bytes a words file may hold: a larger one is not taken as a narration's words.
inline constexpr std::size_t kLongestNarrationWords = 4096;

// The name of the words file of `voiceFile`: its suffix replaced by ".txt" (added when it has
// none). Nothing for a name that leaves its folder (an absolute name, or one with a ".."
// part): the words are read from the show folder only.
std::optional<std::string> narrationWordsName(std::string_view voiceFile);

// The words as an utterance says them, from a words file's bytes: malformed UTF-8 becomes
// U+FFFD, a byte order mark at the start is dropped, every run of blanks, line breaks and other
// control characters becomes one blank, and blanks at either end go. Nothing when no words are
// left or the bytes are over kLongestNarrationWords.
std::optional<std::string> narrationWords(std::string_view bytes);

// Why a words file is not taken (it is over the limit, or holds no words), or nothing when it is.
std::optional<std::string> whyNoNarrationWords(std::string_view bytes);

// The bytes of the words file `path`, no more than one past the limit; nothing when there is no
// such regular file or it cannot be read.
std::optional<std::string> readWordsFile(const std::filesystem::path& path);
// The words of the file `path`: readWordsFile, then narrationWords.
std::optional<std::string> readNarrationWords(const std::filesystem::path& path);

}  // namespace script
