/*
 * Hands out item lists and runs the browse boxes that return them, passing requests to the
 * installed widget set and taking the network's computers from the current source. A caller may
 * first get a network list to use as the root; SHBrowseForFolderA then picks the computer or the
 * folder box, and the chosen entry comes back as a new list that the caller gives to ILFree. The
 * address of each list stays in one locked set, which is consulted before a caller's list is read.
 * While a folder callback runs, SendMessageA finds its box through a second registry.
 */
#include "Shell.h"

#include "Libraries.h"
#include "WidgetSet.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

struct ITEMIDLIST {
  enum TKind { Network, Computer, Folder };
  TKind Kind;
  AnsiString Text;  // the computer's name or the folder's path
};

namespace {

// Every list we hand out, so that ILFree ignores what is not ours and tests can count.
struct TItemLists {
  std::mutex Lock;
  std::unordered_set<const ITEMIDLIST*> Live;
};

TItemLists& ItemLists() {
  static TItemLists lists;
  return lists;
}

LPITEMIDLIST NewItemList(ITEMIDLIST::TKind kind, const AnsiString& text) {
  auto* pidl = new ITEMIDLIST{kind, text};
  TItemLists& lists = ItemLists();
  std::lock_guard<std::mutex> guard(lists.Lock);
  lists.Live.insert(pidl);
  return pidl;
}

// Looks up the address alone and never reads through it, so a foreign or released pointer may be
// passed; callers must ask this before they touch Kind or Text.
bool IsLive(LPCITEMIDLIST pidl) {
  TItemLists& lists = ItemLists();
  std::lock_guard<std::mutex> guard(lists.Lock);
  return lists.Live.count(pidl) != 0;
}

// Copies at most `capacity` - 1 characters and a zero.
void CopyText(const AnsiString& text, char* out, std::size_t capacity) {
  // The capacity must be at least 1, as 0 would wrap round. With capacity 4, "abcdef" becomes
  // "abc" and the zero.
  std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The last part of a path, without trailing slashes: for "/home/ann/" end drops from 10 to 9, the
// slash is found at 5 and "ann" remains. The root "/" stays as it is, and so does a name without a
// slash.
AnsiString DisplayNameOfPath(const AnsiString& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos || end == 1) return path.substr(0, end);
  return path.substr(slash + 1, end - slash - 1);
}

// A folder box while it is open: the window that its callback is given.
class TOpenBrowseBox {
public:
  // Registration lasts as long as the object, which the callbacks below create for a single call,
  // so the window they receive answers messages during that call.
  explicit TOpenBrowseBox(TFolderBrowseBox& box) : FBox(box) { Boxes().push_back(this); }
  ~TOpenBrowseBox() { Boxes().erase(std::find(Boxes().begin(), Boxes().end(), this)); }
  TOpenBrowseBox(const TOpenBrowseBox&) = delete;
  TOpenBrowseBox& operator=(const TOpenBrowseBox&) = delete;

  HWND Handle() { return static_cast<HWND>(this); }
  TFolderBrowseBox& Box() { return FBox; }

  static TOpenBrowseBox* Find(HWND hwnd) {
    for (TOpenBrowseBox* b : Boxes())
      if (b->Handle() == hwnd) return b;
    return nullptr;
  }

private:
  // Boxes nest only on the user-interface thread.
  static std::vector<TOpenBrowseBox*>& Boxes() {
    static std::vector<TOpenBrowseBox*> boxes;
    return boxes;
  }
  TFolderBrowseBox& FBox;
};

TWidgetSet& TheWidgetSet() {
  TWidgetSet* ws = WidgetSet();
  if (!ws) throw EInvalidOperation("No widget set is installed");
  return *ws;
}

LPITEMIDLIST BrowseForComputer(const BROWSEINFOA& bi) {
  TComputerBrowseRequest request;
  request.Owner = bi.hwndOwner;
  request.Title = bi.lpszTitle ? AnsiString(bi.lpszTitle) : AnsiString();
  request.Flags = bi.ulFlags;
  // The box opens at once; the search goes on while it is open and ends with it.
  std::unique_ptr<TComputerSearch> search = NetworkComputerSource().Search();
  if (search) {
    // A search reports names only when they change, so what this first poll yields must go into
    // the request or the box would miss it.
    if (auto names = search->Poll()) request.Computers = std::move(*names);
    // The request only borrows the search; the local pointer keeps it alive until the modal box
    // has returned.
    request.Search = search.get();
  }
  std::optional<AnsiString> chosen = TheWidgetSet().BrowseForComputer(request);
  if (!chosen) return nullptr;
  if (bi.pszDisplayName) CopyText(*chosen, bi.pszDisplayName, MAX_PATH);
  return NewItemList(ITEMIDLIST::Computer, *chosen);
}

LPITEMIDLIST BrowseForFolder(const BROWSEINFOA& bi) {
  TFolderBrowseRequest request;
  request.Owner = bi.hwndOwner;
  request.Title = bi.lpszTitle ? AnsiString(bi.lpszTitle) : AnsiString();
  request.Flags = bi.ulFlags;
  if (BFFCALLBACK callback = bi.lpfn) {
    LPARAM data = bi.lParam;
    request.OnInitialized = [callback, data](TFolderBrowseBox& box) {
      TOpenBrowseBox open(box);
      callback(open.Handle(), BFFM_INITIALIZED, 0, data);
    };
    request.OnSelectionChanged = [callback, data](TFolderBrowseBox& box, const AnsiString& path) {
      TOpenBrowseBox open(box);
      // The list lives for this one call. ILFree as the deleter also takes its address out of the
      // live set, which a plain delete would leave behind.
      std::unique_ptr<ITEMIDLIST, void (*)(LPITEMIDLIST)> selected(NewItemList(ITEMIDLIST::Folder, path), ILFree);
      callback(open.Handle(), BFFM_SELCHANGED, reinterpret_cast<LPARAM>(selected.get()), data);
    };
  }
  std::optional<AnsiString> chosen = TheWidgetSet().BrowseForFolder(request);
  if (!chosen) return nullptr;
  if (bi.pszDisplayName) CopyText(DisplayNameOfPath(*chosen), bi.pszDisplayName, MAX_PATH);
  return NewItemList(ITEMIDLIST::Folder, *chosen);
}

// The built-in "shell32.dll": what the system looks up at run time.
FARPROC ResolveShellProc(LPCSTR nameOrOrdinal) {
  // This test must come first: an ordinal is a small number in place of a pointer, and reading it
  // as text would access an invalid address.
  if (IS_INTRESOURCE(nameOrOrdinal)) {
    if (reinterpret_cast<uintptr_t>(nameOrOrdinal) == 155) return reinterpret_cast<FARPROC>(&ILFree);
    return nullptr;
  }
  std::string_view name(nameOrOrdinal);
  if (name == "ILFree") return reinterpret_cast<FARPROC>(&ILFree);
  if (name == "SHBrowseForFolderA") return reinterpret_cast<FARPROC>(&SHBrowseForFolderA);
  if (name == "SHGetPathFromIDListA") return reinterpret_cast<FARPROC>(&SHGetPathFromIDListA);
  if (name == "SHGetSpecialFolderLocation") return reinterpret_cast<FARPROC>(&SHGetSpecialFolderLocation);
  return nullptr;
}

// The comma expression registers the module during static initialisation. The registry is created
// on first use, so the order in which source files initialise does not matter.
[[maybe_unused]] const bool ShellModuleRegistered = (RegisterBuiltinModule("shell32.dll", ResolveShellProc), true);

TNetworkComputerSource* gInstalledSource = nullptr;

// A source that knows its names at once.
class TFixedSearch : public TComputerSearch {
public:
  explicit TFixedSearch(std::vector<AnsiString> names) : FNames(std::move(names)) {}
  std::optional<std::vector<AnsiString>> Poll() override {
    if (FGiven) return std::nullopt;
    FGiven = true;
    return FNames;
  }
  // True only after the first poll, so a caller that loops until the search is finished still
  // collects the names.
  bool Finished() const override { return FGiven; }

private:
  std::vector<AnsiString> FNames;
  bool FGiven = false;
};

}  // namespace

HRESULT SHGetSpecialFolderLocation(HWND hwndOwner, int nFolder, LPITEMIDLIST* ppidl) {
  (void)hwndOwner;
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  if (nFolder != CSIDL_NETWORK) return E_INVALIDARG;
  if (!NetworkComputerSource().Available()) return E_NETWORK_UNAVAILABLE;
  *ppidl = NewItemList(ITEMIDLIST::Network, AnsiString());
  return S_OK;
}

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA lpbi) {
  if (!lpbi) return nullptr;
  bool network = lpbi->pidlRoot && IsLive(lpbi->pidlRoot) && lpbi->pidlRoot->Kind == ITEMIDLIST::Network;
  if (network || (lpbi->ulFlags & BIF_BROWSEFORCOMPUTER)) return BrowseForComputer(*lpbi);
  return BrowseForFolder(*lpbi);
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath) {
  if (!pszPath) return FALSE_;
  pszPath[0] = '\0';
  if (!pidl || !IsLive(pidl)) return FALSE_;
  // A path that does not fit is refused, not cut as a display name is, because a shortened path
  // would name a different folder.
  if (pidl->Kind != ITEMIDLIST::Folder || pidl->Text.empty() || pidl->Text.size() >= MAX_PATH) return FALSE_;
  CopyText(pidl->Text, pszPath, MAX_PATH);
  return TRUE_;
}

void ILFree(LPITEMIDLIST pidl) {
  if (!pidl) return;
  {
    TItemLists& lists = ItemLists();
    std::lock_guard<std::mutex> guard(lists.Lock);
    // Erasing under the lock decides who deletes: if two threads release the same list, only the
    // one that removed the entry goes on.
    if (lists.Live.erase(pidl) == 0) return;
  }
  delete pidl;
}

int LiveItemListCount() {
  TItemLists& lists = ItemLists();
  std::lock_guard<std::mutex> guard(lists.Lock);
  return static_cast<int>(lists.Live.size());
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  TOpenBrowseBox* open = TOpenBrowseBox::Find(hWnd);
  if (!open) return 0;
  switch (Msg) {
    case BFFM_SETSTATUSTEXTA: {
      const char* text = reinterpret_cast<const char*>(lParam);
      open->Box().SetStatusText(text ? AnsiString(text) : AnsiString());
      break;
    }
    case BFFM_SETSELECTIONA:
      // A nonzero wParam means lParam points to path text, zero that it is an item list; the
      // latter counts only if it is live and a folder.
      if (wParam) {
        const char* path = reinterpret_cast<const char*>(lParam);
        if (path) open->Box().SetSelection(AnsiString(path));
      } else {
        auto pidl = reinterpret_cast<LPCITEMIDLIST>(lParam);
        if (pidl && IsLive(pidl) && pidl->Kind == ITEMIDLIST::Folder) open->Box().SetSelection(pidl->Text);
      }
      break;
    default:
      break;
  }
  return 0;
}

// Computers() runs to its end here, before the box opens, so a source that has to wait for answers
// should override this.
std::unique_ptr<TComputerSearch> TNetworkComputerSource::Search() {
  if (!Available()) return nullptr;
  return std::make_unique<TFixedSearch>(Computers());
}

TNetworkComputerSource& NetworkComputerSource() {
  if (gInstalledSource) return *gInstalledSource;
  static std::unique_ptr<TNetworkComputerSource> avahi = CreateAvahiComputerSource();
  return *avahi;
}

TNetworkComputerSource* SetNetworkComputerSource(TNetworkComputerSource* source) {
  TNetworkComputerSource* old = gInstalledSource;
  gInstalledSource = source;
  return old;
}
