#pragma once

namespace tavrimex {

struct Session;

// Node number, path split and the already-rolled test of the caller log.
void ScanLogHead(Session& session);

}  // namespace tavrimex
