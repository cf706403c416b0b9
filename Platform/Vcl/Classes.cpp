/*
 * Implements ownership between components, the registry that turns class names into objects, and
 * string lists. An owner holds its components in a list, keeps its published fields pointing at
 * them by name, and frees them last to first. Free notifications link two components in both
 * directions, so that either one learns of the other's end. The registry maps upper-case names to
 * a class and its factory. String lists build their text, lookup and resource reading on a few
 * virtual methods, which TStringList implements over a vector.
 */
#include "Classes.h"

#include "Resources.h"

#include <algorithm>
#include <cctype>
#include <map>

// The source gets the first say through AssignTo, so a class can learn to copy itself into others
// without changing them. A null source, or one that refuses, ends in the exception.
void TPersistent::Assign(const TPersistent* source) {
  if (source && source->AssignTo(this)) return;
  AssignError(source);
}

bool TPersistent::AssignTo(TPersistent*) const { return false; }

void TPersistent::DefineProperties(TFiler&) {}

void TPersistent::AssignError(const TPersistent* source) const {
  AnsiString from = source ? source->ClassName() : AnsiString("nil");
  throw EConvertError(Format("Cannot assign a %s to a %s", from, ClassName()));
}

// ---------------------------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
  // The name is still empty here, so no owner field is set yet; SetName does that later.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // The derived parts are gone: owners' fields of this class can no longer be touched.
  FInBaseDestructor = true;
  Destroying();
  // Walks a copy, because a notified component may call RemoveFreeNotification and so change the
  // list during the loop.
  for (TComponent* c : std::vector<TComponent*>(FFreeNotifies)) c->Notification(this, opRemove);
  FFreeNotifies.clear();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return FComponents[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// An empty name finds nothing, even though unnamed components may be in the list.
TComponent* TComponent::FindComponent(const AnsiString& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

// Accepts a letter or underscore followed by letters, digits or underscores: "Edit1" passes,
// "1Edit" and "a.b" do not. The casts to unsigned char are needed because isalpha and isdigit are
// undefined for negative values.
bool IsValidIdent(const AnsiString& s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return alpha(c) || std::isdigit(static_cast<unsigned char>(c)); });
}

void TComponent::SetName(const AnsiString& name) {
  if (name == FName) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError(Format("'%s' is not a valid component name", name));
  if (FOwner && !name.empty()) {
    TComponent* other = FOwner->FindComponent(name);
    // Finding itself is allowed, so a name may change in letter case alone, as from "edit1" to
    // "Edit1".
    if (other && other != this)
      throw EComponentError(Format("A component named %s already exists", name));
  }
  // The old field has to be cleared while FName still holds the old name, since the field is
  // looked up by it. Both checks come earlier, so a refused name leaves everything as it was.
  SetReference(false);
  FName = name;
  SetReference(true);
}

void TComponent::SetReference(bool enable) {
  if (!FOwner || FName.empty() || FOwner->FInBaseDestructor) return;
  if (const TFieldInfo* field = FieldAddress(FOwner->ClassInfo(), FName)) {
    // A field of an unrelated class is left alone when setting. Clearing skips this test, because
    // a component in its destructor may no longer report its derived class.
    if (enable && !InheritsFrom(field->FieldClass)) return;
    field->Set(FOwner, enable ? this : nullptr);
  }
}

void TComponent::SetLoading(bool on) {
  if (on) FComponentState |= csLoading;
  else FComponentState &= static_cast<TComponentState>(~csLoading);
}

void TComponent::Loaded() { SetLoading(false); }

void TComponent::InsertComponent(TComponent* c) {
  // A component has one owner at a time, so the former one lets go first, clearing its field too.
  if (c->FOwner) c->FOwner->RemoveComponent(c);
  FComponents.push_back(c);
  c->FOwner = this;
  c->SetReference(true);
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(FComponents.begin(), FComponents.end(), c);
  if (it == FComponents.end()) return;
  Notification(c, opRemove);
  c->SetReference(false);
  // Searches again because Notification is virtual and may have changed the list, which would make
  // the first iterator invalid. The reference is cleared before FOwner, which SetReference needs.
  FComponents.erase(std::find(FComponents.begin(), FComponents.end(), c));
  c->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    // BeforeDestruction needs the whole object, so it comes first. Removal precedes the delete so
    // that the destructor finds no owner and doesn't call back. The loop looks at the list afresh
    // each time, as one destructor may free other components.
    c->BeforeDestruction();
    RemoveComponent(c);
    delete c;
  }
}

void TComponent::Destroying() {
  if (FComponentState & csDestroying) return;
  FComponentState |= csDestroying;
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), c) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(c);
    // Registers the other direction as well. The mutual calls end when the first component finds
    // its partner already listed.
    c->FreeNotification(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), c);
  if (it == FFreeNotifies.end()) return;
  FFreeNotifies.erase(it);
  c->RemoveFreeNotification(this);
}

// Forgets a component that is going away, so that this one's destructor doesn't notify a dead
// object. Overrides need to call this.
void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove) {
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component);
    if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
  }
}

// ---------------------------------------------------------------------------------------------
// Class registry.

namespace {
struct TRegisteredClass {
  const TClassInfo* Class;
  TComponentFactory Factory;
};
std::map<AnsiString, TRegisteredClass>& ClassRegistry() {
  // Created on first use, so classes can register from static initializers in any order.
  static std::map<AnsiString, TRegisteredClass> registry;  // by upper-case name
  return registry;
}
}  // namespace

void RegisterClass(const TClassInfo* cls, TComponentFactory factory) {
  auto& reg = ClassRegistry();
  AnsiString key = UpperCase(cls->Name);
  auto it = reg.find(key);
  if (it != reg.end()) {
    // Registering the same class again does nothing; only a different class under the name is an
    // error.
    if (it->second.Class == cls) return;
    throw EFilerError(Format("A class named %s already exists", AnsiString(cls->Name)));
  }
  reg.emplace(key, TRegisteredClass{cls, std::move(factory)});
}

void UnRegisterClass(const TClassInfo* cls) {
  auto& reg = ClassRegistry();
  auto it = reg.find(UpperCase(cls->Name));
  // An entry that belongs to another class of the same name stays.
  if (it != reg.end() && it->second.Class == cls) reg.erase(it);
}

const TClassInfo* GetClass(const AnsiString& name) {
  auto& reg = ClassRegistry();
  auto it = reg.find(UpperCase(name));
  return it == reg.end() ? nullptr : it->second.Class;
}

const TClassInfo* FindClass(const AnsiString& name) {
  const TClassInfo* c = GetClass(name);
  if (!c) throw EClassNotFound(Format("Class %s not found", name));
  return c;
}

TComponent* CreateRegisteredComponent(const TClassInfo* cls, TComponent* owner) {
  auto& reg = ClassRegistry();
  auto it = reg.find(UpperCase(cls->Name));
  if (it == reg.end() || it->second.Class != cls)
    throw EClassNotFound(Format("Class %s not found", AnsiString(cls->Name)));
  TComponent* c = it->second.Factory(owner);
  try {
    c->AfterConstruction();
  } catch (...) {
    // Deleting also takes the component off its owner's list, through its destructor.
    delete c;
    throw;
  }
  return c;
}

// ---------------------------------------------------------------------------------------------

int TStrings::IndexOf(const AnsiString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), s)) return i;
  return -1;
}

// Lines "a" and "b" give "a", CR LF, "b", CR LF; an empty list gives empty text.
AnsiString TStrings::Text() const {
  AnsiString r;
  for (int i = 0; i < Count(); ++i) r += Get(i) + "\r\n";
  return r;
}

// A final line end adds no empty line, so the result of Text splits back into the same lines. Two
// line ends in a row do give an empty line between them.
void TStrings::SetText(const AnsiString& text) {
  Clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) {
      Add(text.substr(i));
      break;
    }
    Add(text.substr(i, j - i));
    // CR LF counts as one line end. In "a", CR, LF, "b" the CR is at 1, so the next line starts at
    // 3; a lone CR or LF moves on by 1.
    i = j + ((text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? 2 : 1);
  }
}

// The first matching line wins and only its first '=' splits: "k=a=b" gives "a=b" for "k". A
// missing name gives the same empty text as an empty value.
AnsiString TStrings::Values(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i) {
    AnsiString line = Get(i);
    std::size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(line.substr(0, eq), name)) return line.substr(eq + 1);
  }
  return AnsiString();
}

void TStrings::Assign(const TPersistent* source) {
  if (auto* s = dynamic_cast<const TStrings*>(source)) {
    // Without this test, Clear would empty the source before it is copied.
    if (s == this) return;
    Clear();
    for (int i = 0; i < s->Count(); ++i) Add(s->Get(i));
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::DefineProperties(TFiler& filer) {
  filer.DefineProperty("Strings", [this](TReader& reader) {
    Clear();
    reader.ReadListBegin();
    while (!reader.EndOfList()) Add(reader.ReadString());
    reader.ReadListEnd();
  });
}

// The limit is exclusive. Insert passes Count() + 1, so an index equal to Count() appends.
void TStringList::Check(int index, int limit) const {
  if (index < 0 || index >= limit) throw EStringListError(Format("List index out of bounds (%d)", index));
}

AnsiString TStringList::Get(int index) const {
  Check(index, Count());
  return FItems[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const AnsiString& s) {
  Check(index, Count());
  FItems[static_cast<std::size_t>(index)] = s;
  Changed();
}

void TStringList::Insert(int index, const AnsiString& s) {
  Check(index, Count() + 1);
  FItems.insert(FItems.begin() + index, s);
  Changed();
}

void TStringList::Delete(int index) {
  Check(index, Count());
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list doesn't fire OnChange.
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

VCL_PUBLISHED(TComponent) {
  Property("Name", &TComponent::Name, &TComponent::SetName, TypeInfo_TComponentName());
  Property("Tag", &TComponent::Tag, &TComponent::SetTag);
}
