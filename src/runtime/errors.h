#pragma once
#include <stdexcept>
#include <string>

namespace runtime {

// The run-time errors the show can meet, with their BASIC error numbers.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kFileNotFound = 53;
inline constexpr int kInputPastEndOfFile = 62;
// Their messages, as the error report and the script checker write them.
inline constexpr const char* kIllegalFunctionCallMessage = "Illegal function call";
inline constexpr const char* kFileNotFoundMessage = "File not found";
inline constexpr const char* kInputPastEndOfFileMessage = "Input past end of file";

// A run-time error: its number and its message ("Illegal function call", ...). Error traps are
// try/catch blocks around the steps they guard; any other error reaches the top of the program,
// which writes the run-time error report.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const std::string& message)
      : std::runtime_error(message), number_(number) {}
  int number() const { return number_; }
  std::string message() const { return what(); }

 private:
  int number_;
};

RuntimeError IllegalFunctionCall();
RuntimeError FileNotFound();
RuntimeError InputPastEndOfFile();

// Thrown by EndProgram (and so by the end of the show): unwinds to the top of the program,
// which returns `status` as the exit status. Not an error: never caught by an error trap.
struct ProgramEnd {
  int status = 0;
};

}  // namespace runtime
