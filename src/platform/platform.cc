// Placeholder until this piece is written.
#include "platform/platform.h"
#include "platform/dos_path.h"
#include "platform/run_end.h"
namespace tavrimex {
// In checked mode the code leaves in a thrown RunEnd and pending_io_error keeps its old value;
// otherwise it is stored there and the caller goes on.
void Platform::FailIo(int e, IoMode m) { if (m == IoMode::kChecked) throw RunEnd{e}; pending_io_error = e; }
std::string Platform::ToHost(std::string_view p) { return ToHostPath(p, host_.CurrentDir()); }
std::optional<DirEntry> Platform::FindFirst(std::string_view, std::uint8_t) { service_error = 18; return std::nullopt; }
std::int64_t Platform::FreeSpace(std::string_view) { return -1; }
std::string Platform::SearchSelf() { return {}; }
// The qualifier picks the free function; a bare FullPath would find this one-argument member.
std::string Platform::FullPath(std::string_view p) { return tavrimex::FullPath(p, host_.CurrentDir()); }
int Platform::RunProgram(std::string_view, const std::vector<std::string>&, Screen*) { service_error = 2; return 0; }
}  // namespace tavrimex
