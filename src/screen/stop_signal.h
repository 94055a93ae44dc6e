#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <optional>
#include <string_view>

namespace tavrimex {

// Ctrl-Z (SIGTSTP) and the stops of a background run that touches its
// terminal (SIGTTIN, SIGTTOU), handled as full-screen programs do: the
// terminal is given back as the run found it (colours reset, cursor shown,
// its own modes), the run stops for real, and when it is continued it takes
// its modes again and has the screen drawn whole at the next draw. A stop by
// SIGSTOP cannot be caught, but the SIGCONT after it has the screen drawn
// whole too. A child program that the run waits for (os/child_group.h) is
// stopped before the run and continued with it. Only one may exist at a time; the previous handlers
// come back when it goes.
class StopSignals {
 public:
  // `out` is where the screen is drawn; `tty` the terminal whose modes the
  // run changed from `found` to `run`, with `found` empty when it changed
  // none (a run started in the background).
  StopSignals(int out, int tty, std::optional<termios> found, const termios& run);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // While one exists the stop signals wait: a draw holds Ctrl-Z and
  // SIGCONT, so that a stop never comes in the middle of an escape
  // sequence; a change of modes holds all four.
  class Hold {
   public:
    explicit Hold(bool all = false);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    sigset_t previous_;
  };

  // The terminal shows what the run drew: a stop shows the cursor, resets
  // the colours and sends `below` (the cursor to the row below the drawn
  // ones, so that the shell's "Stopped" and prompt do not land inside the
  // run's rows) before it gives the terminal back. Called under the Hold of
  // the draw.
  void Drawn(std::string_view below = {});
  // The run's own modes are in force (so it is in the foreground, and may
  // read the terminal).
  bool HoldsModes() const;
  // For a child program, or at the end: the terminal in the modes the run
  // found it in; a stop and continue meanwhile leaves them so. The caller
  // has reset the colours and shown the cursor.
  void GiveBack();
  // After the child: the run's own modes again, now when the run is in the
  // foreground, else as soon as it is continued there.
  void TakeAgain();
  // True once after the run was continued: the terminal may show anything.
  bool TakeContinued();

 private:
  static constexpr std::array<int, 4> kSignals = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace tavrimex
