#include "test_run.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "run/run_sequence.h"
#include "run/startup.h"

namespace tavrimex::test {

ScratchDir::ScratchDir() {
  std::string pattern = std::filesystem::temp_directory_path() / "tavrimex-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Folders a test made unreadable must be opened again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string FreshLogOfNode1() {
  return Lines({
      kStars,
      "       Schedualed Event ran at 03-01-95 00:05:12 Node 1",
      kStars,
      "03-01-95 (00:05) (1)  SYSOP (Local)",
      "      Minutes Used: 30",
      "03-01-95 (00:35) (1)  SYSOP Off Normally",
      kStars,
  });
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsPlainFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void MakeDir(const std::string& path) { std::filesystem::create_directories(path); }

void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

std::string RowText(const ScreenModel& screen, int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to; ++c) text += static_cast<char>(screen.At(c, row).glyph);
  return text;
}

std::string RowTrimmed(const ScreenModel& screen, int row) {
  std::string text = RowText(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TestRun::TestRun(std::uint8_t video_mode, int rows) : screen(rows, video_mode) {
  host.cwd = dir.path();
  host.env["PATH"] = "/usr/bin:/bin";
  host.env["COMSPEC"] = "/bin/sh";
  screen.SetBreakSource(&brk);
  session = std::make_unique<Session>(platform, screen);
}

int TestRun::Run(const std::vector<std::string>& arguments) {
  return RunSequence(*session, CommandLine{program_path, arguments});
}

void TestRun::SetDate(int year, int month, int day, int hour, int minute, int second) {
  host.now = DateTime{year, month, day, hour, minute, second, 0};
}

void TestRun::InstallProgram(const std::string& config) {
  MakeDir(bin());
  WriteScript(bin() + "/tavrimex", "exit 0");
  WriteFile(bin() + "/TAVRIMEX.CFG", config);
  host.env["PATH"] = bin() + ":/usr/bin:/bin";
}

}  // namespace tavrimex::test
