// Statement tracing to an external SQL monitor program, over a channel private to the user.
//
// The monitor listens on a Unix socket in a folder that must belong to the user and be closed to
// everybody else (mode 0700): $VU_SQLMONITOR_DIR, else $XDG_RUNTIME_DIR/vu-sqlmonitor, else
// /tmp/vu-sqlmonitor-<uid>. Each trace text goes as one frame: a 32-bit little-endian length, then
// the cp1251 bytes. A writer thread, started by the first trace, sends them while a monitor is
// attached and drops them while none is; it ends, joined, at program end.
#pragma once

#include "System.h"

#include <cstdint>
#include <string>

namespace ibx {

constexpr uint32_t kMaxTraceFrame = 1u << 20;  // longer texts are cut

std::string SQLMonitorChannelDir();
std::string SQLMonitorSocketPath();
// Empty when `dir` is a folder of this user that no one else may enter; else the reason.
std::string CheckSQLMonitorChannelDir(const std::string& dir);

// Starts the writer at its first call; true while a monitor is attached, so that a caller builds
// its trace text only when someone receives it.
bool SQLMonitorReady();
// Offers one trace text to the monitor. Never blocks on the monitor and never raises.
void SQLMonitorPost(const AnsiString& text);
// A monitor is attached right now (the writer has a checked connection to it).
bool SQLMonitorAttached();
// Waits up to `timeoutMs` for the writer to attach to a monitor; starts the writer if needed.
bool SQLMonitorWaitAttached(int timeoutMs);

}  // namespace ibx
