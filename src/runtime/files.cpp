// Files: channels opened for reading, and their lines.
#include "files/files.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "pc/cp437.h"
#include "runtime/runtime.h"
#include "runtime/runtime_internal.h"

namespace runtime {

namespace {

constexpr int kLastChannel = 255;
constexpr int kEndOfFileMark = 26;

RuntimeError DeviceIoError() {
  return RuntimeError(57, "Device I/O error");
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::string detail::toSystemText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      out += pc::cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

std::filesystem::path ResolveInFolder(const std::filesystem::path& folder,
                                      const std::filesystem::path& name) {
  namespace fs = std::filesystem;
  const fs::path path = name.is_absolute() ? name : folder / name;
  std::error_code ec;
  if (name.empty() || fs::exists(path, ec)) return path;
  // File names know no letter case on the PC: a file whose name differs from the one asked for
  // only in case is the same file (the first such name in sorted order, should there be several).
  const std::string leaf = path.filename().string();
  std::vector<fs::path> matches;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (sameNameIgnoringCase(it->path().filename().string(), leaf)) matches.push_back(it->path());
  }
  if (matches.empty()) return path;
  return *std::min_element(matches.begin(), matches.end());
}

std::filesystem::path Runtime::resolvePath(const Text& name) const {
  const std::filesystem::path systemName = detail::toSystemText(name);
  if (!name.empty()) {
    host_.fetchFile(systemName.is_absolute() ? systemName : options_.currentDirectory / systemName);
  }
  return ResolveInFolder(options_.currentDirectory, systemName);
}

std::filesystem::path Runtime::exactPath(const Text& name) const {
  const std::filesystem::path systemName = detail::toSystemText(name);
  const std::filesystem::path path =
      systemName.is_absolute() ? systemName : options_.currentDirectory / systemName;
  if (!name.empty()) host_.fetchFile(path);
  return path;
}

int Runtime::FreeChannel() {
  serviceCalled();
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    if (!channels_.count(channel)) return channel;
  }
  throw IllegalFunctionCall();
}

void Runtime::OpenForReading(const Text& name, int channel) {
  serviceCalled();
  if (channel < 1 || channel > kLastChannel || channels_.count(channel)) {
    throw IllegalFunctionCall();
  }
  if (name.empty() || name.find('\0') != Text::npos) throw FileNotFound();
  const std::filesystem::path path = resolvePath(name);
  // Only a regular file is opened: a folder, a device or a pipe is not a file of the show.
  auto open = std::make_unique<Channel>();
  try {
    open->file = files::OpenRegularFile(path);
  } catch (const files::NotAFileError&) {
    throw FileNotFound();
  }
  if (!open->file) throw FileNotFound();
  channels_[channel] = std::move(open);
}

void Runtime::CloseAll() {
  serviceCalled();
  channels_.clear();
}

int Runtime::openFileCount() const {
  return int(channels_.size());
}

Text Runtime::ReadLine(int channel) {
  serviceCalled();
  const auto found = channels_.find(channel);
  if (found == channels_.end()) throw IllegalFunctionCall();
  Channel& open = *found->second;
  if (open.ended) throw InputPastEndOfFile();
  std::FILE* f = open.file.get();
  Text line;
  // A line longer than the longest string keeps only its start; the rest is read past, so a
  // file of any size is read in the same small memory.
  for (;;) {
    const int c = getc_unlocked(f);
    if (c == EOF || c == kEndOfFileMark) {
      if (c == EOF && std::ferror(f)) throw DeviceIoError();
      // The end of the file: a last line without a line break still counts.
      open.ended = true;
      if (line.empty()) throw InputPastEndOfFile();
      return line;
    }
    if (c == '\r') {
      const int next = getc_unlocked(f);
      if (next != '\n' && next != EOF) ungetc(next, f);
      return line;
    }
    if (line.size() < kLongestString) line += char(c);
  }
}

}  // namespace runtime
