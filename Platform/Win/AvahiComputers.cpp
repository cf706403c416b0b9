// The network's computers as the local network announces them through DNS-SD, read with the
// Avahi client library. The search enumerates the service types that are announced, browses each
// type and resolves each service to the host that offers it; it runs on a poll of its own that
// only its owner drives, so no thread is involved and freeing it ends everything at once.
#include "Shell.h"

#include "SysUtils.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

using Clock = std::chrono::steady_clock;

struct TPollDeleter {
  void operator()(AvahiSimplePoll* p) const { avahi_simple_poll_free(p); }
};
struct TClientDeleter {
  void operator()(AvahiClient* c) const { avahi_client_free(c); }
};
using TPoll = std::unique_ptr<AvahiSimplePoll, TPollDeleter>;
using TClient = std::unique_ptr<AvahiClient, TClientDeleter>;

// The name of a host as the box shows it and the resolver takes it: its labels, unescaped, joined
// by points, in cp1251. Nothing when a label holds what a host name cannot carry into the database
// name (a point, a colon, a slash, a blank) or a character that cp1251 lacks.
std::optional<AnsiString> HostName(const char* host) {
  std::string name;
  const char* p = host;
  char label[AVAHI_LABEL_MAX];
  while (*p) {
    if (!avahi_unescape_label(&p, label, sizeof label) || !*label) return std::nullopt;
    for (const char* c = label; *c; ++c) {
      auto ch = static_cast<unsigned char>(*c);
      if (ch <= ' ' || ch == 0x7f || ch == '.' || ch == ':' || ch == '/' || ch == '\\') return std::nullopt;
    }
    if (!name.empty()) name += '.';
    name.append(label);
  }
  if (name.empty()) return std::nullopt;
  AnsiString shown = Utf8ToAnsi(name);
  if (AnsiToUtf8(shown) != name) return std::nullopt;
  return shown;
}

class TAvahiSearch : public TComputerSearch {
public:
  // Null when the daemon cannot be reached.
  static std::unique_ptr<TAvahiSearch> Start() {
    std::unique_ptr<TAvahiSearch> search(new TAvahiSearch);
    search->FPoll.reset(avahi_simple_poll_new());
    if (!search->FPoll) return nullptr;
    int error = 0;
    search->FClient.reset(avahi_client_new(avahi_simple_poll_get(search->FPoll.get()), AvahiClientFlags(0),
                                           &TAvahiSearch::OnClientState, search.get(), &error));
    if (!search->FClient || search->FFailed) return nullptr;
    if (!avahi_service_type_browser_new(search->FClient.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, nullptr,
                                        AvahiLookupFlags(0), &TAvahiSearch::OnType, search.get()))
      return nullptr;
    return search;
  }

  std::optional<std::vector<AnsiString>> Poll() override {
    // Each turn handles one socket event or one D-Bus message; a short burst per poll.
    const auto end = Clock::now() + std::chrono::milliseconds(3);
    for (int turn = 0; turn < 64 && !FFailed && Clock::now() < end; ++turn)
      if (avahi_simple_poll_iterate(FPoll.get(), 0) != 0) break;
    if (!FChanged) return std::nullopt;
    FChanged = false;
    return Names();
  }

  bool Finished() const override { return FFailed || (FTypesListed && FBrowsing == 0 && FResolving == 0); }

  // Runs the search until it is finished or the time is up.
  void Wait(int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!Finished()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || avahi_simple_poll_iterate(FPoll.get(), static_cast<int>(left)) != 0) break;
    }
  }

  std::vector<AnsiString> Names() const {
    std::vector<AnsiString> names;
    for (const auto& [key, name] : FHosts) names.push_back(name);
    return names;
  }

private:
  TAvahiSearch() = default;

  static void OnClientState(AvahiClient*, AvahiClientState state, void* userdata) {
    // Also called while the client is being made, before avahi_client_new returns.
    if (state == AVAHI_CLIENT_FAILURE) static_cast<TAvahiSearch*>(userdata)->FFailed = true;
  }

  static void OnType(AvahiServiceTypeBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                     AvahiBrowserEvent event, const char* type, const char* domain, AvahiLookupResultFlags,
                     void* userdata) {
    auto* self = static_cast<TAvahiSearch*>(userdata);
    switch (event) {
      case AVAHI_BROWSER_NEW:
        self->Browse(interface, protocol, type, domain);
        break;
      case AVAHI_BROWSER_ALL_FOR_NOW:
        self->FTypesListed = true;
        break;
      case AVAHI_BROWSER_FAILURE:
        self->FFailed = true;
        break;
      default:
        break;
    }
  }

  void Browse(AvahiIfIndex, AvahiProtocol, const char* type, const char* domain) {
    // A type seen on several interfaces or protocols is browsed once, everywhere.
    if (!type || !FTypes.insert({type, domain ? domain : ""}).second) return;
    if (avahi_service_browser_new(FClient.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, domain,
                                  AvahiLookupFlags(0), &TAvahiSearch::OnService, this))
      ++FBrowsing;
  }

  static void OnService(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<TAvahiSearch*>(userdata);
    switch (event) {
      case AVAHI_BROWSER_NEW:
        self->Resolve(interface, protocol, name, type, domain);
        break;
      case AVAHI_BROWSER_ALL_FOR_NOW:
      case AVAHI_BROWSER_FAILURE:  // one type that cannot be browsed leaves the others
        if (self->FBrowsing > 0) --self->FBrowsing;
        break;
      default:
        break;
    }
  }

  void Resolve(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
               const char* domain) {
    if (!name || !type || !domain || !FServices.insert({name, type, domain}).second) return;
    // The host's name is all we need: no addresses, no TXT records.
    if (avahi_service_resolver_new(FClient.get(), interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                   AvahiLookupFlags(AVAHI_LOOKUP_NO_TXT | AVAHI_LOOKUP_NO_ADDRESS),
                                   &TAvahiSearch::OnResolved, this))
      ++FResolving;
  }

  static void OnResolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                         const char*, const char*, const char*, const char* hostName, const AvahiAddress*,
                         uint16_t, AvahiStringList*, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<TAvahiSearch*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && hostName)
      if (std::optional<AnsiString> host = HostName(hostName))
        // Host names ignore letter case: one entry per name, sorted that way.
        if (self->FHosts.emplace(AnsiLowerCase(*host), *host).second) self->FChanged = true;
    avahi_service_resolver_free(r);
    if (self->FResolving > 0) --self->FResolving;
  }

  // The poll outlives the client, which frees its browsers and resolvers with itself.
  TPoll FPoll;
  TClient FClient;
  bool FFailed = false;
  bool FTypesListed = false;
  bool FChanged = false;
  int FBrowsing = 0;
  int FResolving = 0;
  std::set<std::pair<std::string, std::string>> FTypes;
  std::set<std::tuple<std::string, std::string, std::string>> FServices;
  std::map<AnsiString, AnsiString> FHosts;
};

class TAvahiComputerSource : public TNetworkComputerSource {
public:
  explicit TAvahiComputerSource(int browseMilliseconds) : FBrowseMilliseconds(browseMilliseconds) {}

  bool Available() override {
    TPoll poll(avahi_simple_poll_new());
    if (!poll) return false;
    int error = 0;
    TClient client(avahi_client_new(
        avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), [](AvahiClient*, AvahiClientState, void*) {},
        nullptr, &error));
    return client && avahi_client_get_state(client.get()) != AVAHI_CLIENT_FAILURE;
  }

  std::vector<AnsiString> Computers() override {
    std::unique_ptr<TAvahiSearch> search = TAvahiSearch::Start();
    if (!search) return {};
    search->Wait(FBrowseMilliseconds);
    return search->Names();
  }

  std::unique_ptr<TComputerSearch> Search() override { return TAvahiSearch::Start(); }

private:
  int FBrowseMilliseconds;
};

}  // namespace

std::unique_ptr<TNetworkComputerSource> CreateAvahiComputerSource(int browseMilliseconds) {
  return std::make_unique<TAvahiComputerSource>(browseMilliseconds);
}
