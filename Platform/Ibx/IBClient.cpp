/*
 * Loads the Firebird client library at run time and turns its error statuses into exceptions. One
 * shared ClientLibrary is filled under a lock at first use, and the other code takes its
 * interfaces from there. Calls into the library are given a Status, whose check raises an
 * exception carrying the message, the SQL code and the full list of error codes. That list later
 * tells callers whether the connection itself is gone.
 */
#include "IBClient.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace ibx {
namespace {

constexpr const char* kDefaultClient = "libfbclient.so.2";

std::mutex gLoadLock;
ClientLibrary* gClient = nullptr;  // never unloaded: it lives until the process ends

[[noreturn]] void NotFound(const std::string& file) {
  throw EIBClientError(Format(
      "InterBase library %s not found in the path. Please install InterBase to use this functionality",
      AnsiString(file)));
}

}  // namespace

const ClientLibrary& LoadClientLibrary() {
  // The lock is held for the whole load, so threads that arrive together cannot load the library
  // twice.
  std::lock_guard<std::mutex> lock(gLoadLock);
  if (gClient) return *gClient;

  const char* env = std::getenv("VU_FBCLIENT");
  // A VU_FBCLIENT that is set but empty counts as unset.
  std::string file = env && *env ? env : kDefaultClient;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) NotFound(file);
  using MasterFn = Firebird::IMaster* (*)();
  auto master = reinterpret_cast<MasterFn>(dlsym(handle, "fb_get_master_interface"));
  auto sqlCode = reinterpret_cast<ISC_LONG (*)(const ISC_STATUS*)>(dlsym(handle, "isc_sqlcode"));
  // A library without either entry point is reported like a missing one, after its handle is
  // closed.
  if (!master || !sqlCode) {
    dlclose(handle);
    NotFound(file);
  }
  auto* c = new ClientLibrary;
  c->FileName = file;
  c->Master = master();
  c->Util = c->Master->getUtilInterface();
  c->Provider = c->Master->getDispatcher();
  c->SqlCode = sqlCode;
  // Set only when every member is filled; after a failure it is still null, and the next call
  // tries again.
  gClient = c;
  return *gClient;
}

const ClientLibrary& Client() {
  if (!gClient) return LoadClientLibrary();
  return *gClient;
}

// ---------------------------------------------------------------------------------------------

void RaiseStatus(Firebird::IStatus* status) {
  const ClientLibrary& c = Client();
  const intptr_t* errors = status->getErrors();

  std::vector<long> codes;
  // The status is a run of a kind followed by its argument. A counted string takes two slots and
  // the other kinds one; a wrong step would read arguments as kinds.
  for (const intptr_t* p = errors; *p != isc_arg_end;) {
    intptr_t kind = *p++;
    if (kind == isc_arg_cstring) {  // length, then the text
      p += 2;
      continue;
    }
    if (kind == isc_arg_gds) codes.push_back(static_cast<long>(*p));
    ++p;
  }

  char buf[4096];
  unsigned n = c.Util->formatStatus(buf, sizeof buf, status);
  std::string text(buf, std::min<std::size_t>(n, sizeof buf - 1));
  // The server's lines, joined as the platform joins text lines.
  AnsiString msg;
  std::size_t start = 0;
  // Empty lines are dropped and "\r\n" goes only between lines, so "a\r\n\nb" becomes "a\r\nb".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      if (!msg.empty()) msg += "\r\n";
      msg += line;
    }
    start = end + 1;
  }

  int sqlCode = static_cast<int>(c.SqlCode(errors));
  long first = codes.empty() ? 0 : codes.front();
  // The throw uses the static type of the object, so each class needs its own branch for handlers
  // to tell them apart.
  if (sqlCode == -551) {
    EIBInterBaseRoleError e(msg, sqlCode, first);
    e.SetErrorCodes(std::move(codes));
    throw e;
  }
  EIBInterBaseError e(msg, sqlCode, first);
  e.SetErrorCodes(std::move(codes));
  throw e;
}

Status::Status() : BaseStatusWrapper(Client().Master->getStatus()) {}

Status::~Status() { status->dispose(); }

void Status::checkException(Status* s) {
  // A status holding only warnings does not raise.
  if (s->dirty && (s->getState() & Firebird::IStatus::STATE_ERRORS)) RaiseStatus(s->status);
}

}  // namespace ibx

// ---------------------------------------------------------------------------------------------

bool EIBError::ConnectionLost() const {
  static const long lost[] = {isc_network_error, isc_net_read_err,      isc_net_write_err,
                              isc_lost_db_connection, isc_conn_lost, isc_att_shutdown,
                              isc_shutdown,       isc_net_connect_err,  isc_net_event_connect_err};
  // The whole list is searched, because the code that shows the loss need not be the first.
  for (long c : FErrorCodes)
    if (std::find(std::begin(lost), std::end(lost), c) != std::end(lost)) return true;
  return false;
}

#if defined(__SANITIZE_ADDRESS__)
// The client library keeps some of its own allocations until the process ends; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfbclient.so\nleak:libtommath.so\n";
}
#endif
