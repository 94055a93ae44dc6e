#pragma once

#include <string_view>

namespace tavrimex {

struct Session;

// Runs once at every end of the run. For an exit code above 1 it reports
// the end on the screen and in TAVRIMEX.ERR of the working folder, with the
// run's `stamp` ("MM-DD-YYYY - HH:MM:SS", or " - " before it was taken) and
// the `detail` of what failed as a line of the record when there is one
// (a working folder that is gone, or "/", takes no record: it goes to the
// folder `fallback`, the program's folder holding TAVRIMEX.CFG, or none);
// for every code it closes the three text files and restores the attribute
// and the cursor. Gives the code the process must end with: `exit_code`, or
// the number of a failure while the record was written.
int ExitHandler(Session& session, int exit_code, std::string_view stamp,
                std::string_view detail = {}, std::string_view fallback = {});

}  // namespace tavrimex
