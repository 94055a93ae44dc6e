#pragma once

#include <string>

namespace tavrimex {

// Whom a run as root acts as in a board's folder. A folder that another
// account may write holds files that account controls: a link planted
// there while the archiver runs must lead nowhere that account could not
// write anyway. So the roll-over's work in such a folder is done with the
// folder owner's identity; a folder of root's that another group or
// everyone may write has no one account to act as, and is refused.
struct FolderAccount {
  enum class Verdict {
    kOwnIds,      // not run as root, or the folder is root's alone
    kActAsOwner,  // the folder's owner and group
    kRefuse,      // root's folder, written by another group or by everyone
  };
  Verdict verdict = Verdict::kOwnIds;
  unsigned uid = 0;
  unsigned gid = 0;
  std::string name;     // "bbs (uid 1000)"
  std::string refusal;  // why, and what to change
};

// The account for the folder `host_folder` (links followed: the sysop's
// path) of a run with the process's present identity.
FolderAccount AccountFor(const std::string& host_folder);

// While it lives, the process's effective ids and supplementary groups are
// the account's: the folder's files, the count file and the journal are
// handled as that account. Only effective ids change, so that the run can
// take its own identity back for its own files (OwnIdentity); a child
// started meanwhile takes all its ids from them. Nothing changes for an
// account with kOwnIds. A change that fails ends the run (it would leave
// the run acting as neither).
class ActingAs {
 public:
  explicit ActingAs(const FolderAccount& account);
  ~ActingAs();
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
};

// While it lives, the run's own identity again, for the files of its own
// (TAVRIMEX.ERR in the program's folder); nothing when it acts as nobody.
class OwnIdentity {
 public:
  OwnIdentity();
  ~OwnIdentity();
  OwnIdentity(const OwnIdentity&) = delete;
  OwnIdentity& operator=(const OwnIdentity&) = delete;

 private:
  bool switched_ = false;
};

// In a child about to exec: all its ids the effective ones, so that a child
// of a run that acts as an account cannot take root's back. Safe between
// fork and exec.
void TakeEffectiveIdsForChild();

}  // namespace tavrimex
