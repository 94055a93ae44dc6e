/*
 * Lets a run with effective uid 0 work in a folder under the identity of the folder's owner, and
 * step back to its own for a while. AccountFor gives the verdict, which ActingAs applies for its
 * lifetime; an OwnIdentity inside that lifetime undoes the switch and redoes it at its end. They
 * share the one global record, which holds both sets of groups, so nothing is looked up again when
 * switching back and forth.
 */
#include "os/run_identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/dos_error.h"
#include "os/error_detail.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

// The account acted as, while an ActingAs lives; the run's own groups to
// restore. One run, one thread that changes them.
struct Acting {
  bool active = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> account_groups;
  gid_t own_gid = 0;
  std::vector<gid_t> own_groups;
};
Acting acting;

std::vector<gid_t> Groups() {
  // With size 0 the call stores nothing and only gives the count.
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count > 0) groups.resize(static_cast<std::size_t>(::getgroups(count, groups.data())));
  return groups;
}

// The account's supplementary groups, as a login would give them.
std::vector<gid_t> GroupsOf(uid_t uid, gid_t gid) {
  const passwd* user = ::getpwuid(uid);
  // A uid without a passwd entry has no name to look groups up by, so the folder's group stands
  // alone.
  if (user == nullptr) return {gid};
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // When the room is too small, count comes back as the number needed: with 40 groups the first
  // call fails, the list grows to 40 and the second fits.
  while (::getgrouplist(user->pw_name, gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
  }
  groups.resize(static_cast<std::size_t>(count));
  return groups;
}

std::string NameOf(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  const std::string number = "uid " + std::to_string(uid);
  return user == nullptr ? number : std::string(user->pw_name) + " (" + number + ")";
}

void Check(int result, const char* what) {
  if (result != 0)
    throw RunEnd{dos::kAccessDenied, std::string(what) + ": " + SystemErrorText("", errno)};
}

// The user id goes last: once the effective uid is no longer 0, the group calls would be denied.
void Become(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
  Check(::setgroups(groups.size(), groups.data()), "setgroups");
  Check(::setegid(gid), "setegid");
  Check(::seteuid(uid), "seteuid");
}

void BackToOwn() {
  // Works because seteuid left the saved uid at 0; the group calls after it need root again.
  Check(::seteuid(0), "seteuid");
  Check(::setegid(acting.own_gid), "setegid");
  Check(::setgroups(acting.own_groups.size(), acting.own_groups.data()), "setgroups");
}

}  // namespace

FolderAccount AccountFor(const std::string& host_folder) {
  FolderAccount account;
  struct stat st;
  if (::geteuid() != 0 || ::stat(host_folder.c_str(), &st) != 0) return account;
  if (st.st_uid != 0) {
    account.verdict = FolderAccount::Verdict::kActAsOwner;
    account.uid = st.st_uid;
    account.gid = st.st_gid;
    account.name = NameOf(st.st_uid);
    return account;
  }
  const bool others = (st.st_mode & S_IWOTH) != 0;
  // Group 0 counts as root's own: mode 0775 passes with group 0 and is refused with group 100.
  const bool group = (st.st_mode & S_IWGRP) != 0 && st.st_gid != 0;
  if (others || group) {
    account.verdict = FolderAccount::Verdict::kRefuse;
    account.refusal = host_folder + " is root's, and " +
                      std::string(others ? "everyone" : "its group") +
                      " may write it: a file planted there would be handled as root. Give the "
                      "folder to the board's account (chown) or take the write bits away "
                      "(chmod go-w), then run again";
  }
  return account;
}

ActingAs::ActingAs(const FolderAccount& account) {
  if (account.verdict != FolderAccount::Verdict::kActAsOwner || acting.active) return;
  // Taken before Become, after which these calls would report the account's groups.
  acting.own_gid = ::getegid();
  acting.own_groups = Groups();
  acting.uid = account.uid;
  acting.gid = account.gid;
  acting.account_groups = GroupsOf(account.uid, account.gid);
  Become(acting.uid, acting.gid, acting.account_groups);
  acting.active = true;
}

ActingAs::~ActingAs() {
  if (!acting.active) return;
  acting.active = false;
  // Back to root even while an exception unwinds: nothing may throw here.
  if (::seteuid(0) == 0) {
    [[maybe_unused]] const int g = ::setegid(acting.own_gid);
    [[maybe_unused]] const int s = ::setgroups(acting.own_groups.size(), acting.own_groups.data());
  }
}

OwnIdentity::OwnIdentity() {
  // An OwnIdentity within another finds uid 0 and leaves switched_ false, so its end does not drop
  // the outer one's identity.
  if (!acting.active || ::geteuid() == 0) return;
  BackToOwn();
  switched_ = true;
}

OwnIdentity::~OwnIdentity() {
  if (!switched_) return;
  [[maybe_unused]] const int s =
      ::setgroups(acting.account_groups.size(), acting.account_groups.data());
  [[maybe_unused]] const int g = ::setegid(acting.gid);
  [[maybe_unused]] const int u = ::seteuid(acting.uid);
}

void TakeEffectiveIdsForChild() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == ::getuid() && gid == ::getgid()) return;
  // Real, effective and saved ids all change: uids 0, 1000, 0 become 1000 throughout, leaving no 0
  // for seteuid to return to. _exit skips the exit handlers copied from the parent.
  if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(126);
}

}  // namespace tavrimex
