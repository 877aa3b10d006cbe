#pragma once
// The protocol server over a pair of descriptors: one JSON message per line, each reply
// written whole as one line. A reader thread takes lines from the input while the calling
// thread answers them in order, so a running tool call can be cancelled by the client
// ("notifications/cancelled") or by the end of the input.
#include <cstddef>
#include <stop_token>

#include "base/result.h"
#include "studio/mcp.h"

namespace kubra::studio {

// The longest line read; a longer one is answered with a parse error and skipped.
inline constexpr size_t kMaxStdioLine = 4u << 20;

// Serves until the input ends or a write fails (the client went away: no error), `stop`
// is requested (no error), or reading fails (that error). The input descriptor is never
// read unless poll found it readable, so a blocking input stays blocking and a stop wakes
// the reader at once. The descriptors stay open.
base::Result<void> ServeLines(const McpServer& server, int input, int output, std::stop_token stop);

}  // namespace kubra::studio
