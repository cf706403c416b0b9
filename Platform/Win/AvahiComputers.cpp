// The network's computers as the local network announces them through DNS-SD, read with the
// Avahi client library.
#include "Shell.h"

#include "SysUtils.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

// Services that computers commonly announce; each host is listed once whatever it offers.
constexpr const char* ServiceTypes[] = {"_workstation._tcp", "_ssh._tcp", "_smb._tcp", "_sftp-ssh._tcp"};

struct TPollDeleter {
  void operator()(AvahiSimplePoll* p) const { avahi_simple_poll_free(p); }
};
struct TClientDeleter {
  void operator()(AvahiClient* c) const { avahi_client_free(c); }
};
using TPoll = std::unique_ptr<AvahiSimplePoll, TPollDeleter>;
using TClient = std::unique_ptr<AvahiClient, TClientDeleter>;

// The client calls back while it is being created, before avahi_client_new returns.
void IgnoreClientState(AvahiClient*, AvahiClientState, void*) {}

// One browse: browsers for each service type and a resolver for each service found, all freed
// with the client.
class TBrowse {
public:
  TBrowse(AvahiSimplePoll* poll, AvahiClient* client) : FPoll(poll), FClient(client) {}

  void Run(int milliseconds) {
    for (const char* type : ServiceTypes) {
      AvahiServiceBrowser* b = avahi_service_browser_new(FClient, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type,
                                                         nullptr, AvahiLookupFlags(0), &TBrowse::OnBrowse, this);
      if (b) ++FBrowsing;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!FFailed && (FBrowsing > 0 || FResolving > 0)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (avahi_simple_poll_iterate(FPoll, static_cast<int>(left.count())) != 0) break;
    }
  }

  // Host names with their domains ("pc.local" -> "pc", "local").
  const std::set<std::pair<std::string, std::string>>& Hosts() const { return FHosts; }

private:
  static void OnBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                       AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<TBrowse*>(userdata);
    switch (event) {
      case AVAHI_BROWSER_NEW:
        self->Resolve(interface, protocol, name, type, domain);
        break;
      case AVAHI_BROWSER_ALL_FOR_NOW:
        if (self->FBrowsing > 0) --self->FBrowsing;
        break;
      case AVAHI_BROWSER_FAILURE:
        self->FFailed = true;
        break;
      default:
        break;
    }
  }

  void Resolve(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
               const char* domain) {
    // A service seen on several interfaces or protocols is resolved once.
    if (!FSeen.insert({name, type, domain}).second) return;
    // The host's name is all we need: no addresses, no TXT records.
    AvahiServiceResolver* r = avahi_service_resolver_new(
        FClient, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
        AvahiLookupFlags(AVAHI_LOOKUP_NO_TXT | AVAHI_LOOKUP_NO_ADDRESS), &TBrowse::OnResolve, this);
    if (r) ++FResolving;
  }

  static void OnResolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char*, const char*, const char* domain, const char* hostName,
                        const AvahiAddress*, uint16_t, AvahiStringList*, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<TBrowse*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && hostName && *hostName)
      self->FHosts.insert({hostName, domain ? domain : ""});
    avahi_service_resolver_free(r);
    if (self->FResolving > 0) --self->FResolving;
  }

  AvahiSimplePoll* FPoll;
  AvahiClient* FClient;
  int FBrowsing = 0;
  int FResolving = 0;
  bool FFailed = false;
  std::set<std::tuple<std::string, std::string, std::string>> FSeen;
  std::set<std::pair<std::string, std::string>> FHosts;
};

// A DNS name's labels without their escapes (each byte outside ASCII comes as \DDD).
std::vector<std::string> Labels(const std::string& name) {
  std::vector<std::string> labels;
  const char* p = name.c_str();
  char label[AVAHI_LABEL_MAX];
  while (*p) {
    if (!avahi_unescape_label(&p, label, sizeof label)) break;
    labels.emplace_back(label);
  }
  return labels;
}

std::string Join(const std::vector<std::string>& labels, std::size_t from) {
  std::string s;
  for (std::size_t i = from; i < labels.size(); ++i) s += (i > from ? "." : "") + labels[i];
  return s;
}

// "pc.local" -> "pc" unless another host would then bear the same name.
std::vector<AnsiString> ShortNames(const std::set<std::pair<std::string, std::string>>& hosts) {
  std::vector<std::pair<std::string, std::string>> names;  // full, short
  std::map<std::string, std::set<std::string>> fullByShort;
  for (const auto& [host, domain] : hosts) {
    std::vector<std::string> labels = Labels(host);
    if (labels.empty()) continue;
    std::string full = Join(labels, 0);
    bool inDomain = labels.size() > 1 && LowerCase(Join(labels, 1)) == LowerCase(Join(Labels(domain), 0));
    std::string shortName = inDomain ? labels[0] : full;
    names.emplace_back(full, shortName);
    fullByShort[LowerCase(shortName)].insert(LowerCase(full));
  }
  // Host names ignore letter case: one entry per name, sorted that way.
  std::map<std::string, AnsiString> shown;
  for (const auto& [full, shortName] : names) {
    const std::string& name = fullByShort[LowerCase(shortName)].size() > 1 ? full : shortName;
    shown.emplace(LowerCase(name), Utf8ToAnsi(name));
  }
  std::vector<AnsiString> result;
  for (const auto& [key, name] : shown) result.push_back(name);
  return result;
}

class TAvahiComputerSource : public TNetworkComputerSource {
public:
  explicit TAvahiComputerSource(int browseMilliseconds) : FBrowseMilliseconds(browseMilliseconds) {}

  bool Available() override {
    TPoll poll(avahi_simple_poll_new());
    if (!poll) return false;
    int error = 0;
    TClient client(avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), IgnoreClientState,
                                    nullptr, &error));
    return client && avahi_client_get_state(client.get()) != AVAHI_CLIENT_FAILURE;
  }

  std::vector<AnsiString> Computers() override {
    TPoll poll(avahi_simple_poll_new());
    if (!poll) return {};
    int error = 0;
    TClient client(avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), IgnoreClientState,
                                    nullptr, &error));
    if (!client) return {};
    TBrowse browse(poll.get(), client.get());
    browse.Run(FBrowseMilliseconds);
    std::vector<AnsiString> names = ShortNames(browse.Hosts());
    client.reset();  // frees the browsers and the resolvers still pending
    return names;
  }

private:
  int FBrowseMilliseconds;
};

}  // namespace

std::unique_ptr<TNetworkComputerSource> CreateAvahiComputerSource(int browseMilliseconds) {
  return std::make_unique<TAvahiComputerSource>(browseMilliseconds);
}
