/*
 * Builds the standard run-time errors, pairing each number with its message so that throwing code
 * cannot mismatch them.
 */
#include "runtime/errors.h"

namespace runtime {

RuntimeError IllegalFunctionCall() {
  return RuntimeError(kIllegalFunctionCall, kIllegalFunctionCallMessage);
}
RuntimeError FileNotFound() {
  return RuntimeError(kFileNotFound, kFileNotFoundMessage);
}
RuntimeError InputPastEndOfFile() {
  return RuntimeError(kInputPastEndOfFile, kInputPastEndOfFileMessage);
}

}  // namespace runtime
