#pragma once

#include <string>
#include <string_view>

#include "os/host.h"

namespace tavrimex {

// What a failure of the system was about, in the words a sysop reads on
// standard error: the host path the failed call was given and the system's
// text for its errno ("/opt/bbs/main/TAVRIMEX.LCK: Permission denied"). A
// DOS number alone ("Error: 5") does not say which of a run's files failed.
//
// Every conversion of an errno to a DOS number notes its detail here, as
// errno itself is kept: the last one only. It never changes what a run does;
// it is read once, when a run ends on that number, to say what failed.
void NoteFailure(int dos_error, std::string detail);

// "path: text of errno"; the text alone when there is no path.
std::string SystemErrorText(std::string_view host_path, int error);

// The detail of the last noted failure when it ended with `dos_error`, else
// empty: a later failure of another number is not described by it.
std::string NotedDetail(int dos_error);

// The detail of the last noted failure, whatever its number: for a step
// whose number is not kept ("the new log could not be closed").
std::string LastNotedDetail();

// How a child program ended, from its ProgramResult: "exited with status
// 12", or "was ended by signal 9 (Killed)".
std::string ProgramEndText(const ProgramResult& result);

// What a DOS number means, for a failure that noted no detail.
std::string_view DosErrorName(int dos_error);

// "SIGTERM" for a signal that stops a run, else "signal N".
std::string SignalName(int signal_number);

}  // namespace tavrimex
