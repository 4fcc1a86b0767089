#include "runtime/errors.h"

namespace runtime {

RuntimeError IllegalFunctionCall() {
  return RuntimeError(kIllegalFunctionCall, "Illegal function call");
}
RuntimeError FileNotFound() {
  return RuntimeError(kFileNotFound, "File not found");
}
RuntimeError InputPastEndOfFile() {
  return RuntimeError(kInputPastEndOfFile, "Input past end of file");
}

}  // namespace runtime
