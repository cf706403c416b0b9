// The shell's browse boxes: item lists, SHBrowseForFolderA and its callback, and the network.
//
// An item list is a small heap object of ours: a file-system path, a computer's name, or the
// network folder. ILFree releases it (ILFree is also ordinal 155 of the built-in "shell32.dll").
// The boxes are the widget set's: a box given the network folder as its root or the flag
// BIF_BROWSEFORCOMPUTER offers the network's computers, any other the file system's folders.
// The network's computers come from a TNetworkComputerSource: by default the hosts that the local
// network announces through DNS-SD (Avahi), found while the box is open; tests may install another.
#pragma once

#include "System.h"
#include "WidgetSet.h"
#include "WinTypes.h"

#include <memory>
#include <vector>

struct ITEMIDLIST;  // opaque; made by the functions below and released by ILFree
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_NETWORK = 0x0012;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_BROWSEFORCOMPUTER = 0x1000;

// What the box tells its callback.
constexpr UINT BFFM_INITIALIZED = 1;  // lParam 0
constexpr UINT BFFM_SELCHANGED = 2;   // lParam: the selected item list, valid during the call

// What the callback may send to the box (SendMessageA to the window it was given).
constexpr UINT BFFM_SETSTATUSTEXTA = 0x0400 + 100;  // WM_USER + 100; lParam: the text (LPCSTR)
constexpr UINT BFFM_ENABLEOK = 0x0400 + 101;
constexpr UINT BFFM_SETSELECTIONA = 0x0400 + 102;  // wParam TRUE: lParam is a path; else an item list

constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// What SHGetSpecialFolderLocation reports when the network cannot be browsed.
constexpr HRESULT E_NETWORK_UNAVAILABLE = static_cast<HRESULT>(0x800704CFu);

using BFFCALLBACK = int32_t (*)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

struct BROWSEINFOA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;   // null: the desktop
  LPSTR pszDisplayName;     // null, or MAX_PATH characters for the chosen entry's display name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;            // handed to lpfn
  int32_t iImage;
};
using LPBROWSEINFOA = BROWSEINFOA*;

// The item list of a special folder; only CSIDL_NETWORK is known (E_INVALIDARG otherwise). When
// the network cannot be browsed it fails with E_NETWORK_UNAVAILABLE and *ppidl becomes null.
HRESULT SHGetSpecialFolderLocation(HWND hwndOwner, int nFolder, LPITEMIDLIST* ppidl);
// Shows the box modally and returns the chosen entry's item list, or null when the user cancelled.
// The display name (at most MAX_PATH - 1 characters and a zero) goes to pszDisplayName when given.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA lpbi);
// Writes the item's file-system path and a zero (at most MAX_PATH characters in all); FALSE with
// an empty text when the item has no path that fits.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath);
void ILFree(LPITEMIDLIST pidl);  // null and lists that are not ours are ignored
// Item lists made and not yet released (for checks of the callers' bookkeeping).
int LiveItemListCount();

// Reaches the browse boxes that are open (the window handed to a browse callback): sets the status
// text or the selection; returns 0. Messages to any other window are ignored.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// The network's computers.

class TNetworkComputerSource {
public:
  virtual ~TNetworkComputerSource() = default;
  // Whether the network can be browsed at all.
  virtual bool Available() = 0;
  // The computers' names as the box shows them (cp1251), sorted, once the network has answered.
  virtual std::vector<AnsiString> Computers() = 0;
  // A search that finds the names while the box is open; null when the network cannot be browsed.
  // By default it offers Computers() at its first poll.
  virtual std::unique_ptr<TComputerSearch> Search();
};

// The source in use: the one installed, else the Avahi source.
TNetworkComputerSource& NetworkComputerSource();
// Installs a source (not owned; null restores the Avahi source) and returns the previous one.
TNetworkComputerSource* SetNetworkComputerSource(TNetworkComputerSource* source);

// Every host that announces a DNS-SD service of any type in the local domain, named as the system
// resolver knows it (nss-mdns): the mDNS host name with its domain, "dbserver.local". Computers()
// waits at most `browseMilliseconds` for the network's answers. Not available when the Avahi daemon
// cannot be reached.
std::unique_ptr<TNetworkComputerSource> CreateAvahiComputerSource(int browseMilliseconds = 2000);
