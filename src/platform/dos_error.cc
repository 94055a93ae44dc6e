// Placeholder until this piece is written.
#include "platform/dos_error.h"
namespace tavrimex {
int DosErrorFromErrno(int, std::string_view) { return 162; }
}  // namespace tavrimex
