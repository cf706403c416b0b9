#include "Libraries.h"

#include "SysUtils.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct BuiltinModule {
  TBuiltinProcResolver Resolver;
  int RefCount = 0;
};

// Entries are never erased, so a built-in module's handle (the entry's address) stays valid and
// can never equal a handle that dlopen gives out.
struct Registry {
  std::mutex Lock;
  std::map<std::string, std::unique_ptr<BuiltinModule>> Modules;
};

// Never destroyed: units release their libraries while the program ends, after other statics
// may already be gone.
Registry& TheRegistry() {
  static Registry* r = new Registry;
  return *r;
}

// Module names compare as Windows compares them: ASCII case ignored, ".dll" implied.
std::string ModuleKey(const AnsiString& name) {
  std::string key = LowerCase(name);
  if (key.find('.') == std::string::npos) key += ".dll";
  return key;
}

// Caller holds the lock.
BuiltinModule* FindBuiltin(Registry& r, HMODULE h) {
  for (auto& [key, m] : r.Modules)
    if (static_cast<void*>(m.get()) == h) return m.get();
  return nullptr;
}

std::string ApplicationFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void RegisterBuiltinModule(const AnsiString& moduleName, TBuiltinProcResolver resolver) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  auto& slot = r.Modules[ModuleKey(moduleName)];
  if (!slot) slot = std::make_unique<BuiltinModule>();
  slot->Resolver = std::move(resolver);
}

std::string SharedLibraryFileName(const AnsiString& libraryName) {
  std::string name = LocalPath(libraryName);
  if (name.find('/') != std::string::npos) return name;
  if (name.size() > 4 && LowerCase(name.substr(name.size() - 4)) == ".dll")
    return "lib" + name.substr(0, name.size() - 4) + ".so";
  return name;
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName || !*lpLibFileName) return nullptr;
  AnsiString name(lpLibFileName);
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.Lock);
    auto it = r.Modules.find(ModuleKey(name));
    if (it != r.Modules.end()) {
      ++it->second->RefCount;
      return it->second.get();
    }
  }
  std::string file = SharedLibraryFileName(name);
  if (file.find('/') == std::string::npos) {
    std::string folder = ApplicationFolder();
    if (!folder.empty() && IsRegularFile(folder + "/" + file)) file = folder + "/" + file;
  }
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!hModule || !lpProcName) return nullptr;
  TBuiltinProcResolver resolver;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.Lock);
    if (BuiltinModule* m = FindBuiltin(r, hModule)) {
      if (m->RefCount <= 0 || !m->Resolver) return nullptr;
      resolver = m->Resolver;
    }
  }
  // The resolver runs unlocked: it may well load other modules itself.
  if (resolver) return resolver(lpProcName);
  if (IS_INTRESOURCE(lpProcName)) return nullptr;  // shared objects export no ordinals
  return reinterpret_cast<FARPROC>(dlsym(hModule, lpProcName));
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (!hLibModule) return FALSE_;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.Lock);
    if (BuiltinModule* m = FindBuiltin(r, hLibModule)) {
      if (m->RefCount <= 0) return FALSE_;
      --m->RefCount;
      return TRUE_;
    }
  }
  return dlclose(hLibModule) == 0 ? TRUE_ : FALSE_;
}
