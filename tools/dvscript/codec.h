#pragma once
// Storing and reading the show's script file: every line shifted by its character positions,
// lines ended by CR LF.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dvscript {

// A line that cannot be stored or read back, with where: `line` and `column` count from 1
// (column 0 when the whole line is meant).
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, int column, const std::string& reason);
  int line() const { return line_; }
  int column() const { return column_; }
  const std::string& reason() const { return reason_; }

 private:
  int line_;
  int column_;
  std::string reason_;
};

// The stored form of one plain line of code page 437 characters: the character at position i
// (from 1) gets its code plus i. Refused (ScriptError naming `lineNumber` and the column):
// a code plus its position over 255, and a stored code the show would read as a line or file
// end (13 carriage return, 26 end of file) or that would look like a line end to other tools
// (10 line feed).
std::string encodeLine(std::string_view plain, int lineNumber);
// Every line stored and ended by CR LF.
std::string encodeScript(const std::vector<std::string>& plainLines);

// The plain lines of a plain script file: UTF-8 text, one record a line, lines ended by LF or
// CR LF (a last line without an end counts; a leading byte-order mark is skipped), turned into
// code page 437. Refused with line and column: text that is not UTF-8, a character code page
// 437 lacks, and control characters such as a tab.
std::vector<std::string> plainLinesFromText(std::string_view utf8);
// The plain lines as UTF-8 text, each ended by LF (what `decode` prints).
std::string plainLinesToText(const std::vector<std::string>& plainLines);

// The stored lines as the show reads them: a carriage return ends a line and a line feed right
// after it is dropped, code 26 ends the file, a last line without a break counts.
std::vector<std::string> splitStoredLines(std::string_view bytes);
// The 1-based column of the first character a stored line cannot give back (a code smaller
// than its position), or 0 when the whole line decodes.
int undecodableColumn(std::string_view stored);
// The plain form of one stored line; ScriptError naming `lineNumber` and the column when a
// character cannot be decoded.
std::string decodeLine(std::string_view stored, int lineNumber);
// Every line of a stored script file, decoded.
std::vector<std::string> decodeScript(std::string_view bytes);

}  // namespace dvscript
