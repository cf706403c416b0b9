// The Firebird client library as the components reach it. Internal to the database components:
// the only header that brings in the client's own headers.
#pragma once

#include "IBErrors.h"

#include <firebird/Interface.h>

#include <string>
#include <utility>

namespace ibx {

struct ClientLibrary {
  std::string FileName;
  Firebird::IMaster* Master = nullptr;
  Firebird::IUtil* Util = nullptr;
  Firebird::IProvider* Provider = nullptr;
  ISC_LONG (*SqlCode)(const ISC_STATUS*) = nullptr;
};

// The library named by VU_FBCLIENT, else libfbclient.so.2. Loaded at the first call and kept until
// the process ends; EIBClientError naming the file when it can't be loaded.
const ClientLibrary& LoadClientLibrary();
// The loaded library; only after LoadClientLibrary succeeded.
const ClientLibrary& Client();

// Turns a server status into EIBInterBaseError, or EIBInterBaseRoleError for SQL code -551.
[[noreturn]] void RaiseStatus(Firebird::IStatus* status);

// The one place where every call's status is checked: a failed call raises at once.
class Status : public Firebird::BaseStatusWrapper<Status> {
public:
  Status();
  ~Status();
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  static void checkException(Status* s);
};

// Holds one reference of a client interface and releases it at scope exit.
template <class T> class Ref {
public:
  Ref() = default;
  explicit Ref(T* p) : FPtr(p) {}
  ~Ref() { reset(); }
  Ref(Ref&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      FPtr = std::exchange(o.FPtr, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  // Gives up the reference without releasing it (the call that consumed it released it).
  T* detach() { return std::exchange(FPtr, nullptr); }
  void reset(T* p = nullptr) {
    if (FPtr) FPtr->release();
    FPtr = p;
  }

private:
  T* FPtr = nullptr;
};

}  // namespace ibx
