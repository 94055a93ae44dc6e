// Placeholder until this piece is written.
#include "callerlog/log_identity.h"
namespace tavrimex {
std::int32_t WholeTextToInt(std::string_view) { return 0; }
std::int32_t NodeNumberOfPath(std::string_view) { return 0; }
LogPathParts SplitLogPath(std::string_view p) { return {"", std::string(p)}; }
}  // namespace tavrimex
