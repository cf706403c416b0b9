// Persistent objects, components with owners, and string lists.
#pragma once

#include "Streams.h"
#include "SysUtils.h"
#include "TypInfo.h"

#include <cstdint>
#include <functional>
#include <vector>

RTL_EXCEPTION(EComponentError, Exception)
RTL_EXCEPTION(EStringListError, Exception)
RTL_EXCEPTION(EListError, Exception)
RTL_EXCEPTION(EFilerError, EStreamError)
RTL_EXCEPTION(EClassNotFound, EFilerError)

class TReader;

// What an object offers a resource beyond its published properties: values stored under a name
// ("Strings" of a string list, "Data" of an image), read by the object itself.
class TFiler {
public:
  virtual ~TFiler() = default;
  virtual void DefineProperty(const AnsiString& name, const std::function<void(TReader&)>& read) = 0;
  // The value is binary data ({ hex }); `read` gets it as a stream positioned at its start.
  virtual void DefineBinaryProperty(const AnsiString& name, const std::function<void(TStream&)>& read) = 0;
};

class TPersistent : public TObject {
  RTL_CLASS_INFO(TPersistent, TObject)
public:
  // Copies Source into this object; raises EConvertError "Cannot assign a %s to a %s" when it can't.
  virtual void Assign(const TPersistent* source);
  // Declares the stored values that are no published property; the default declares none.
  virtual void DefineProperties(TFiler& filer);

protected:
  // Asks the destination whether it can take this object; the default refuses.
  virtual bool AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum TComponentStateFlag : uint16_t {
  csLoading = 0x0001,
  csReading = 0x0002,
  csWriting = 0x0004,
  csDestroying = 0x0008,
  csDesigning = 0x0010,
  csUpdating = 0x0040,
};
using TComponentState = uint16_t;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  RTL_CLASS_INFO(TComponent, TPersistent)
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;  // this component's index in its owner's list, -1 without owner
  TComponent* FindComponent(const AnsiString& name) const;  // ignores ASCII letter case

  const AnsiString& Name() const { return FName; }
  // Raises EComponentError for a name that is not an identifier or is taken in the owner.
  virtual void SetName(const AnsiString& name);
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t t) { FTag = t; }

  // Runs once the most derived constructor has finished (CreateComponent, the class registry and
  // the application call it): the place for work that needs the whole object, such as loading a
  // form's resource.
  virtual void AfterConstruction() {}
  // Runs just before an owner or Free deletes the component, while the whole object still exists
  // (a form's or data module's OnDestroy); a destructor can no longer reach a derived class.
  virtual void BeforeDestruction() {}

  // The component that contains this one as a resource writes it (a control's parent). The
  // default has none and ignores the setting.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual bool HasParent() const { return false; }
  virtual void SetParentComponent(TComponent* parent) { (void)parent; }

  TComponentState ComponentState() const { return FComponentState; }
  bool Loading() const { return FComponentState & csLoading; }
  bool IsDestroying() const { return FComponentState & csDestroying; }
  void SetLoading(bool on);
  // Called once the whole resource of the root has been applied.
  virtual void Loaded();

  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);
  // Frees the owned components, newest first. Each destructor of a class whose state its owned
  // components may still use calls this before its own members go.
  void DestroyComponents();
  // Marks this component and, recursively, everything it owns as being destroyed.
  virtual void Destroying();

  // Free notification: `c` is told through Notification(this, opRemove) when this one goes.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);

protected:
  virtual void Notification(TComponent* component, TOperation operation);

private:
  // Points the owner's published field of this component's name at it, or clears it.
  void SetReference(bool enable);
  bool FInBaseDestructor = false;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  AnsiString FName;
  int32_t FTag = 0;
  TComponentState FComponentState = 0;
};

bool IsValidIdent(const AnsiString& s);

// Constructs a component and runs its AfterConstruction; when that fails, the component is freed
// and the exception goes on.
template <class T> T* CreateComponent(TComponent* owner) {
  T* c = new T(owner);
  try {
    c->AfterConstruction();
  } catch (...) {
    delete c;
    throw;
  }
  return c;
}

// Names that a resource may give an integer property of the type (clBtnFace for a TColor).
using TIdentToInt = std::function<bool(const AnsiString& ident, int64_t& value)>;
void RegisterIntegerConsts(const TTypeInfo* type, TIdentToInt identToInt);
bool IdentToIntOf(const TTypeInfo* type, const AnsiString& ident, int64_t& value);

// ---------------------------------------------------------------------------------------------
// The class registry: component classes that resources may name.

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
// Registering a second class under a taken name raises EFilerError "A class named %s already exists".
void RegisterClass(const TClassInfo* cls, TComponentFactory factory);
template <class T> void RegisterClass() {
  RegisterClass(T::StaticClassInfo(), [](TComponent* owner) -> TComponent* { return new T(owner); });
}
template <class... T> void RegisterClasses() { (RegisterClass<T>(), ...); }
void UnRegisterClass(const TClassInfo* cls);
const TClassInfo* GetClass(const AnsiString& name);   // nullptr when not registered
const TClassInfo* FindClass(const AnsiString& name);  // EClassNotFound "Class %s not found"
// Constructs a registered class (then AfterConstruction); EClassNotFound when it is not registered.
TComponent* CreateRegisteredComponent(const TClassInfo* cls, TComponent* owner);

class TStrings : public TPersistent {
  RTL_CLASS_INFO(TStrings, TPersistent)
public:
  virtual int Count() const = 0;
  virtual AnsiString Get(int index) const = 0;
  virtual void Put(int index, const AnsiString& s) = 0;
  virtual void Insert(int index, const AnsiString& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  AnsiString operator[](int i) const { return Get(i); }
  int Add(const AnsiString& s) {
    Insert(Count(), s);
    return Count() - 1;
  }
  int IndexOf(const AnsiString& s) const;  // ignores ASCII letter case
  AnsiString Text() const;                 // lines joined, each followed by CR LF
  void SetText(const AnsiString& text);    // splits at CR LF, LF or CR
  AnsiString Values(const AnsiString& name) const;  // "name=value" lines; ignores ASCII case
  void Assign(const TPersistent* source) override;
  // A resource stores the lines as "Strings = ( 'a' 'b' )".
  void DefineProperties(TFiler& filer) override;

  // Called whenever the list changes.
  std::function<void(TStrings*)> OnChange;

protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
};

class TStringList : public TStrings {
  RTL_CLASS_INFO(TStringList, TStrings)
public:
  int Count() const override { return static_cast<int>(FItems.size()); }
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;

private:
  void Check(int index, int limit) const;
  std::vector<AnsiString> FItems;
};
