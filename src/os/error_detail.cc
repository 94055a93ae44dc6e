/*
 * Keeps the number and text of the latest failure in one record shared by the whole process, and
 * words numbers, signals and child exits for messages. DosErrorFromErrno builds a text with
 * SystemErrorText and stores it through NoteFailure; the two readers fetch it later without
 * clearing it. The remaining functions are plain lookups that leave the record alone.
 */
#include "os/error_detail.h"

#include <signal.h>
#include <string.h>

#include <cstring>
#include <utility>

#include "os/dos_error.h"

namespace tavrimex {
namespace {

struct Noted {
  int dos_error = 0;
  std::string detail;
};

// The program is single-threaded where it fails (the early sync's thread
// gives its errno back to the file that it syncs, which converts it).
Noted& Last() {
  static Noted last;
  return last;
}

}  // namespace

void NoteFailure(int dos_error, std::string detail) {
  // Number and text are replaced together, so a text is never paired with an earlier failure's
  // number.
  Last() = Noted{dos_error, std::move(detail)};
}

std::string SystemErrorText(std::string_view host_path, int error) {
  std::string text(host_path);
  if (!text.empty()) text += ": ";
  text += std::strerror(error);
  return text;
}

std::string NotedDetail(int dos_error) {
  const Noted& last = Last();
  // After EACCES was noted as 5, asking for 5 gives its text and asking for 2 gives an empty
  // string.
  return last.dos_error == dos_error ? last.detail : std::string();
}

std::string LastNotedDetail() { return Last().detail; }

std::string ProgramEndText(const ProgramResult& result) {
  if (result.signal != 0) {
    return "was ended by signal " + std::to_string(result.signal) + " (" +
           strsignal(result.signal) + ")";
  }
  // Only the low byte is shown: an exit word of 0x0103 reads as status 3.
  return "exited with status " + std::to_string(result.exit_word & 0xFF);
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view DosErrorName(int dos_error) {
  switch (dos_error) {
    case dos::kFileNotFound:
      return "file not found";
    case dos::kPathNotFound:
      return "path not found";
    case dos::kTooManyOpenFiles:
      return "too many open files";
    case dos::kAccessDenied:
      return "access denied";
    case dos::kNotEnoughMemory:
      return "not enough memory";
    case dos::kDiskFull:
      return "disk full";
    case dos::kFileNotOpen:
      return "file not open";
    case dos::kWriteProtected:
      return "write-protected";
    case dos::kRangeError:
      return "a value out of range";
    // Numbers without a case, such as kNoMoreFiles (18), share this text with kGeneralFailure.
    default:
      return "general failure";
  }
}

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace tavrimex
