/*
 * Keeps a table of properties, methods and fields for classes, and reads or writes a property of
 * an object by its name. Registration fills the table class by class; look-ups start at an
 * object's class and climb through its parents, so a derived entry hides an inherited one of the
 * same name. Access then runs from the found record to its Reader or Writer, with values carried
 * as TPropData and converted to or from Variant according to the kind in the type record. Ordinal
 * writes by name or Variant meet in SetOrdProp, which checks the range. Type records made here on
 * demand are cached and shared by address.
 */
#include "TypInfo.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Deques, because push_back leaves references to earlier entries valid. RegisterProperty and the
// look-ups hand out pointers into these lists, and a vector would leave them dangling when it
// grew.
struct TPublished {
  std::deque<TPropInfo> Props;
  std::deque<TMethodInfo> Methods;
  std::deque<TFieldInfo> Fields;
};

// The table is built at the first call, so registration that runs during static initialisation
// finds it ready whatever the order of the units. Map nodes do not move, so adding a class leaves
// pointers to another's entries valid.
std::map<const TClassInfo*, TPublished>& Registry() {
  static std::map<const TClassInfo*, TPublished> registry;
  return registry;
}

// Null for a class that registered nothing. It uses find rather than operator[], so a look-up does
// not add empty entries to the table.
const TPublished* Published(const TClassInfo* cls) {
  auto& reg = Registry();
  auto it = reg.find(cls);
  return it == reg.end() ? nullptr : &it->second;
}

// The first match in registration order wins, letter case ignored.
template <class T> const T* FindIn(const std::deque<T>& list, const AnsiString& name) {
  for (const T& e : list)
    if (SameText(e.Name, name)) return &e;
  return nullptr;
}

// Marked noreturn, as are the two helpers below, so that a function returning a value may end in a
// call to it, as the default case of GetPropValue does.
[[noreturn]] void InvalidType(const TPropInfo* prop) {
  throw EPropertyConvertError(Format("Invalid property type: %s", prop->PropType->Name));
}

[[noreturn]] void KindError(const TPropInfo* prop, const char* wanted) {
  throw EPropertyError(Format("Property %s is not of %s type", prop->Name, AnsiString(wanted)));
}

[[noreturn]] void RangeError() { throw ERangeError("Range check error"); }

// The TPropData must hold the alternative that belongs to the property's kind, for instance
// int64_t for an ordinal or a set. Callers unpack it with std::get, which throws
// std::bad_variant_access on a mismatch.
TPropData Read(TObject* instance, const TPropInfo* prop) {
  if (!prop->HasReader()) throw EPropertyError(Format("Property %s is write-only", prop->Name));
  return prop->Reader(instance);
}

// Checks that a writer exists but not the value: range and class checks are the caller's part,
// done in SetOrdProp and SetObjectProp before they come here.
void Write(TObject* instance, const TPropInfo* prop, const TPropData& data) {
  if (!prop->HasWriter()) throw EPropertyError(Format("Property %s is read-only", prop->Name));
  prop->Writer(instance, data);
}

bool IsOrdinal(TTypeKind k) {
  return k == tkInteger || k == tkChar || k == tkEnumeration || k == tkSet || k == tkWChar || k == tkInt64;
}

// One bit for each member name: three names give binary 111, or 7. From 64 names on, the mask is
// all ones, since shifting a 64-bit value by 64 is undefined.
uint64_t SetMask(const TTypeInfo* t) {
  std::size_t n = t->Names.size();
  return n >= 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1);
}

// A set is checked by its bits, not by its bounds. With three members the mask is 7: the value 5
// passes, while 8 has a bit outside the mask and raises ERangeError. Other ordinals must lie
// within MinValue and MaxValue, both included.
void CheckRange(const TPropInfo* prop, int64_t v) {
  const TTypeInfo* t = prop->PropType;
  if (t->Kind == tkSet) {
    if (static_cast<uint64_t>(v) & ~SetMask(t)) RangeError();
    return;
  }
  if (v < t->MinValue || v > t->MaxValue) RangeError();
}

// A Variant's whole number, as the writer of an ordinal property takes it: floats and texts are
// converted as the Variant converts them and then truncated.
int64_t VariantToOrdinal(const Variant& value) {
  // The type is taken after following a reference, and masked so that flag bits beside the base
  // type do not spoil the switch.
  const Variant& v = value.Deref();
  switch (v.VarType() & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return v.AsInt64();
    case varBoolean:
      return v.AsBoolean() ? 1 : 0;
    default: {
      double d = v.AsDouble();
      // A cast of a double outside the int64_t range is undefined, so it is refused first. The
      // upper limit, 2^63, is itself excluded because int64_t ends one below it; -2^63 is
      // representable and passes. Infinities and NaN fail the isfinite test.
      if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) RangeError();
      // Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<int64_t>(std::trunc(d));
    }
  }
}

// Converts one UTF-16 unit to one byte. A unit without a code in the code page becomes '?', so a
// trip through AnsiString and back can lose characters.
AnsiString WideToAnsi(const std::u16string& w) {
  AnsiString r;
  for (char16_t c : w) {
    int b = UnicodeToCp1251(c);
    r.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return r;
}

std::u16string AnsiToWide(const AnsiString& a) {
  std::u16string r;
  // The loop variable is unsigned so that bytes from 128 up reach the conversion as 128 to 255 and
  // not as negative numbers where char is signed.
  for (unsigned char c : a) r.push_back(static_cast<char16_t>(Cp1251ToUnicode(c)));
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Type info records.

TTypeInfo RenamedTypeInfo(const TTypeInfo* base, const char* name) {
  TTypeInfo r = *base;
  r.Name = name;
  return r;
}

// Splits the comma-separated list into names whose index is the member's value. "False, True"
// gives False = 0 and True = 1, with MaxValue 1. Blank items are skipped and use up no value. An
// empty list leaves MaxValue at -1, so CheckRange refuses every value.
TTypeInfo MakeEnumTypeInfo(const char* name, const char* members) {
  TTypeInfo r;
  r.Kind = tkEnumeration;
  r.Name = name;
  AnsiString list(members);
  std::size_t i = 0;
  // The test is <= so that an item ending at the end of the text is still taken. After the last
  // item, i becomes size + 1 and the loop stops.
  while (i <= list.size()) {
    std::size_t j = list.find(',', i);
    if (j == std::string::npos) j = list.size();
    AnsiString item = Trim(list.substr(i, j - i));
    if (!item.empty()) r.Names.push_back(item);
    i = j + 1;
  }
  r.MinValue = 0;
  r.MaxValue = static_cast<int64_t>(r.Names.size()) - 1;
  return r;
}

// The names are copied from the element type in the same order, so bit i of a value stands for the
// element whose value is i. SetMask, SetToString and StringToSet all rely on this.
TTypeInfo MakeSetTypeInfo(const char* name, const TTypeInfo* element) {
  TTypeInfo r;
  r.Kind = tkSet;
  r.Name = name;
  r.Names = element->Names;
  r.MinValue = 0;
  r.MaxValue = static_cast<int64_t>(SetMask(&r) >> 1);
  return r;
}

// MethodType identifies the handler's C++ type; SetMethodProp compares it with the type of a
// registered method before it binds one.
TTypeInfo MakeMethodTypeInfo(const char* name, std::type_index type) {
  TTypeInfo r;
  r.Kind = tkMethod;
  r.Name = name;
  r.MethodType = type;
  return r;
}

// One record per name, made at the first call and kept for the rest of the run. That first call
// fixes the kind and the range: a later call with the same name gets the existing record and its
// own arguments are ignored. The unique_ptr keeps the record's address unchanged as the map grows.
const TTypeInfo* OrdinalTypeInfo(TTypeKind kind, const char* name, int64_t min, int64_t max) {
  static std::mutex lock;
  static std::map<AnsiString, std::unique_ptr<TTypeInfo>> infos;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = infos[name];
  if (!slot) {
    slot = std::make_unique<TTypeInfo>();
    slot->Kind = kind;
    slot->Name = name;
    slot->MinValue = min;
    slot->MaxValue = max;
  }
  return slot.get();
}

const TTypeInfo* TTypeInfoOf<bool>::Get() {
  static const TTypeInfo info = MakeEnumTypeInfo("Boolean", "False, True");
  return &info;
}

// For kinds without a range. The zero bounds do no harm, because CheckRange is reached through
// SetOrdProp, which has already turned away non-ordinal kinds.
static const TTypeInfo* Simple(TTypeKind kind, const char* name) {
  return OrdinalTypeInfo(kind, name, 0, 0);
}

const TTypeInfo* TTypeInfoOf<float>::Get() { return Simple(tkFloat, "Single"); }
const TTypeInfo* TTypeInfoOf<double>::Get() { return Simple(tkFloat, "Double"); }
const TTypeInfo* TTypeInfoOf<long double>::Get() { return Simple(tkFloat, "Extended"); }
const TTypeInfo* TTypeInfoOf<AnsiString>::Get() { return Simple(tkLString, "String"); }
const TTypeInfo* TTypeInfoOf<std::u16string>::Get() { return Simple(tkWString, "WideString"); }
const TTypeInfo* TTypeInfoOf<Variant>::Get() { return Simple(tkVariant, "Variant"); }

// Cached by the address of the class record, so repeated calls for one class return the same
// pointer. `cls` must not be null, since its name is read.
const TTypeInfo* ClassTypeInfo(const TClassInfo* cls) {
  static std::mutex lock;
  static std::map<const TClassInfo*, std::unique_ptr<TTypeInfo>> infos;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = infos[cls];
  if (!slot) {
    slot = std::make_unique<TTypeInfo>();
    slot->Kind = tkClass;
    slot->Name = cls->Name;
    slot->ClassType = cls;
  }
  return slot.get();
}

// Cached by the address of the element's record, not by its name: two element records with equal
// names give two array types. The element record must outlive the cached one, which keeps a
// pointer to it.
const TTypeInfo* DynArrayTypeInfo(const TTypeInfo* element) {
  static std::mutex lock;
  static std::map<const TTypeInfo*, std::unique_ptr<TTypeInfo>> infos;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = infos[element];
  if (!slot) {
    slot = std::make_unique<TTypeInfo>();
    slot->Kind = tkDynArray;
    slot->Name = "array of " + element->Name;
    slot->ElementType = element;
  }
  return slot.get();
}

// An empty string, not an exception, for a value that has no name.
AnsiString GetEnumName(const TTypeInfo* type, int64_t value) {
  if (value < 0 || value >= static_cast<int64_t>(type->Names.size())) return AnsiString();
  return type->Names[static_cast<std::size_t>(value)];
}

// The inverse of GetEnumName, with letter case ignored. Returns -1 for an unknown name; the
// callers turn that into an exception.
int GetEnumValue(const TTypeInfo* type, const AnsiString& name) {
  for (std::size_t i = 0; i < type->Names.size(); ++i)
    if (SameText(type->Names[i], name)) return static_cast<int>(i);
  return -1;
}

// Names come out in bit order, without spaces: bits 5 with the members a, b, c give "[a,c]". Bits
// that have no name are left out silently, and an empty set gives "[]", or an empty string without
// brackets.
AnsiString SetToString(const TTypeInfo* setType, uint64_t bits, bool brackets) {
  AnsiString r;
  for (std::size_t i = 0; i < setType->Names.size() && i < 64; ++i) {
    if (!(bits & (uint64_t(1) << i))) continue;
    if (!r.empty()) r += ",";
    r += setType->Names[i];
  }
  return brackets ? "[" + r + "]" : r;
}

// Accepts the text with or without brackets, in any order of names; a repeated name sets the same
// bit again. Empty text and "[]" give 0. An opening bracket without a closing one is an error.
uint64_t StringToSet(const TTypeInfo* setType, const AnsiString& text) {
  AnsiString s = Trim(text);
  if (!s.empty() && s.front() == '[') {
    if (s.back() != ']') throw EPropertyConvertError(Format("Invalid property element: %s", s));
    s = s.substr(1, s.size() - 2);
  }
  uint64_t bits = 0;
  std::size_t i = 0;
  while (i <= s.size()) {
    std::size_t j = s.find(',', i);
    if (j == std::string::npos) j = s.size();
    AnsiString item = Trim(s.substr(i, j - i));
    // An empty item is passed over at the end of the text, which lets "" and "a," through. Before
    // a comma, as in "a,,b", it goes to GetEnumValue and raises the error.
    if (!item.empty() || j < s.size()) {
      int v = GetEnumValue(setType, item);
      if (v < 0 || v >= 64) throw EPropertyConvertError(Format("Invalid property element: %s", item));
      bits |= uint64_t(1) << v;
    }
    i = j + 1;
  }
  return bits;
}

// ---------------------------------------------------------------------------------------------
// Registration.

TPropInfo& TPropInfo::Stored(bool stored) {
  if (stored) StoredFn = nullptr;
  else StoredFn = [](TObject*) { return false; };
  return *this;
}

TPropInfo& TPropInfo::Stored(std::function<bool(TObject*)> fn) {
  StoredFn = std::move(fn);
  return *this;
}

namespace typinfo_detail {

// Registering a name again for the same class overwrites the entry in place: it keeps its position
// and address, and pointers given out earlier see the new data. `out` receives the address of the
// entry either way.
void RegisterProperty(const TClassInfo* cls, TPropInfo info, TPropInfo*& out) {
  auto& list = Registry()[cls].Props;
  for (TPropInfo& p : list)
    if (SameText(p.Name, info.Name)) {
      p = std::move(info);
      out = &p;
      return;
    }
  list.push_back(std::move(info));
  out = &list.back();
}

// Methods and fields are appended without a check for equal names; a look-up then finds the one
// registered first.
void RegisterMethod(const TClassInfo* cls, TMethodInfo info) { Registry()[cls].Methods.push_back(std::move(info)); }

void RegisterField(const TClassInfo* cls, TFieldInfo info) { Registry()[cls].Fields.push_back(std::move(info)); }

void WrongInstance(const TClassInfo* cls, const TObject* instance) {
  throw EPropertyError(Format("A %s is no %s", instance ? instance->ClassName() : AnsiString("nil"),
                              AnsiString(cls->Name)));
}

Variant ItemToVariant(const TPropData& d) {
  // The case numbers follow the order of the alternatives in TPropData. Reordering that variant
  // means renumbering them here.
  switch (d.index()) {
    case 0: {
      int64_t v = std::get<int64_t>(d);
      // A number that fits 32 bits becomes an Integer Variant; 3000000000 does not fit and stays
      // Int64.
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
      return Variant(v);
    }
    case 1: return Variant(static_cast<double>(std::get<long double>(d)));
    case 2: return Variant(std::get<AnsiString>(d));
    case 3: return Variant(WideToAnsi(std::get<std::u16string>(d)));
    case 4: return std::get<Variant>(d);
    default: throw EPropertyConvertError("Invalid array element");
  }
}

// Converts a Variant to the form the element type needs, with the element's own range check for
// ordinals. Sets, classes, methods and nested arrays are refused as elements.
TPropData VariantToItem(const Variant& v, const TTypeInfo* element) {
  switch (element->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkInt64: {
      int64_t i = VariantToOrdinal(v);
      if (i < element->MinValue || i > element->MaxValue) RangeError();
      return i;
    }
    case tkFloat: return static_cast<long double>(v.AsExtended());
    case tkString:
    case tkLString: return v.AsString();
    case tkWString: return AnsiToWide(v.AsString());
    case tkVariant: return v;
    default: throw EPropertyConvertError(Format("Invalid property type: %s", element->Name));
  }
}

}  // namespace typinfo_detail

// ---------------------------------------------------------------------------------------------
// Look-ups.

const TPropInfo* GetPropInfo(const TClassInfo* cls, const AnsiString& name) {
  for (const TClassInfo* c = cls; c; c = c->Parent)
    if (const TPublished* p = Published(c))
      if (const TPropInfo* r = FindIn(p->Props, name)) return r;
  return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* instance, const AnsiString& name) {
  return instance ? GetPropInfo(instance->ClassInfo(), name) : nullptr;
}

// Lists inherited properties first, then those of the derived classes, with each name once. A
// redeclared property leaves its old place and moves to the end: a base with A, B and a derived
// class with A, C give B, A, C, where A is the derived entry.
std::vector<const TPropInfo*> GetPropList(const TClassInfo* cls) {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = cls; c; c = c->Parent) chain.insert(chain.begin(), c);
  std::vector<const TPropInfo*> r;
  for (const TClassInfo* c : chain) {
    const TPublished* p = Published(c);
    if (!p) continue;
    for (const TPropInfo& prop : p->Props) {
      std::erase_if(r, [&](const TPropInfo* e) { return SameText(e->Name, prop.Name); });
      r.push_back(&prop);
    }
  }
  return r;
}

bool IsPublishedProp(const TObject* instance, const AnsiString& name) { return GetPropInfo(instance, name) != nullptr; }

// The throwing form of GetPropInfo. A null instance ends here too, as a property that does not
// exist.
const TPropInfo* FindPropInfo(const TObject* instance, const AnsiString& name) {
  const TPropInfo* p = GetPropInfo(instance, name);
  if (!p) throw EPropertyError(Format("Property %s does not exist", name));
  return p;
}

TTypeKind PropType(const TObject* instance, const AnsiString& name) { return FindPropInfo(instance, name)->Kind(); }

const TMethodInfo* MethodAddress(const TClassInfo* cls, const AnsiString& name) {
  for (const TClassInfo* c = cls; c; c = c->Parent)
    if (const TPublished* p = Published(c))
      if (const TMethodInfo* r = FindIn(p->Methods, name)) return r;
  return nullptr;
}

const TMethodInfo* MethodAddress(const TObject* instance, const AnsiString& name) {
  return instance ? MethodAddress(instance->ClassInfo(), name) : nullptr;
}

const TFieldInfo* FieldAddress(const TClassInfo* cls, const AnsiString& name) {
  for (const TClassInfo* c = cls; c; c = c->Parent)
    if (const TPublished* p = Published(c))
      if (const TFieldInfo* r = FindIn(p->Fields, name)) return r;
  return nullptr;
}

// The class's own fields come before inherited ones, the reverse of GetPropList, and fields of
// equal name are all kept.
std::vector<const TFieldInfo*> GetFieldList(const TClassInfo* cls) {
  std::vector<const TFieldInfo*> r;
  for (const TClassInfo* c = cls; c; c = c->Parent)
    if (const TPublished* p = Published(c))
      for (const TFieldInfo& f : p->Fields) r.push_back(&f);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Reading and writing.

int32_t ObjectToken(const TObject* object) {
  if (!object) return 0;
  static std::mutex lock;
  static std::unordered_map<const TObject*, int32_t> tokens;
  static int32_t next = 0;
  std::lock_guard<std::mutex> guard(lock);
  auto [it, added] = tokens.emplace(object, 0);
  if (added) {
    // Going back to 0 before the increment keeps numbers positive and avoids signed overflow; 0
    // stays reserved for null.
    if (next == INT32_MAX) next = 0;
    it->second = ++next;
  }
  return it->second;
}

Variant GetPropValue(TObject* instance, const AnsiString& name, bool preferStrings) {
  return GetPropValue(instance, FindPropInfo(instance, name), preferStrings);
}

Variant GetPropValue(TObject* instance, const TPropInfo* prop, bool preferStrings) {
  const TTypeInfo* t = prop->PropType;
  switch (t->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
      return Variant(static_cast<int32_t>(std::get<int64_t>(Read(instance, prop))));
    case tkEnumeration: {
      int64_t v = std::get<int64_t>(Read(instance, prop));
      if (preferStrings) return Variant(GetEnumName(t, v));
      // A type counts as Boolean by its address or by its name. A renamed copy with another name
      // matches neither and comes back as 0 or 1.
      if (t == TTypeInfoOf<bool>::Get() || SameText(t->Name, "Boolean")) return Variant(v != 0);
      return Variant(static_cast<int32_t>(v));
    }
    case tkSet: {
      uint64_t bits = static_cast<uint64_t>(std::get<int64_t>(Read(instance, prop)));
      if (preferStrings) return Variant(SetToString(t, bits));
      return Variant(static_cast<int32_t>(bits));
    }
    case tkFloat: return Variant(static_cast<double>(std::get<long double>(Read(instance, prop))));
    case tkString:
    case tkLString: return Variant(std::get<AnsiString>(Read(instance, prop)));
    case tkWString: return Variant(WideToAnsi(std::get<std::u16string>(Read(instance, prop))));
    case tkVariant: return std::get<Variant>(Read(instance, prop));
    case tkInt64: return Variant(std::get<int64_t>(Read(instance, prop)));
    // An object is returned as its token, which identifies it but cannot be written back:
    // SetPropValue refuses class properties.
    case tkClass: return Variant(ObjectToken(std::get<TObject*>(Read(instance, prop))));
    case tkMethod:
      Read(instance, prop);  // a write-only event still fails as such
      // The result is the name of the event's type, not of the handler; IsMethodAssigned tells
      // whether there is one.
      return Variant(t->Name);
    case tkDynArray: return Variant::Array(std::get<std::vector<Variant>>(Read(instance, prop)));
    default: InvalidType(prop);
  }
}

void SetPropValue(TObject* instance, const AnsiString& name, const Variant& value) {
  SetPropValue(instance, FindPropInfo(instance, name), value);
}

// Converts by the property's kind, not by the Variant's. Class and method properties fall to the
// default case and throw; they are set through SetObjectProp and SetMethodProp.
void SetPropValue(TObject* instance, const TPropInfo* prop, const Variant& value) {
  const TTypeInfo* t = prop->PropType;
  const Variant& v = value.Deref();
  TVarType vt = v.VarType() & varTypeMask;
  switch (t->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkInt64:
      SetOrdProp(instance, prop, VariantToOrdinal(v));
      return;
    case tkEnumeration:
      // A text is matched against the member names and nothing else, so "1" is not read as the
      // number 1 and throws unless a member has that name.
      if (vt == varString) {
        int e = GetEnumValue(t, v.AsString());
        if (e < 0) throw EPropertyConvertError(Format("Invalid property element: %s", v.AsString()));
        SetOrdProp(instance, prop, e);
      } else if (vt == varBoolean) {
        SetOrdProp(instance, prop, v.AsBoolean() ? 1 : 0);
      } else {
        SetOrdProp(instance, prop, VariantToOrdinal(v));
      }
      return;
    case tkSet:
      // A whole number is taken as the bit mask itself; anything else is read as a list of names.
      if (vt == varInteger || vt == varSmallint || vt == varByte || vt == varWord || vt == varShortInt ||
          vt == varLongWord || vt == varInt64)
        SetOrdProp(instance, prop, v.AsInt64());
      else
        SetOrdProp(instance, prop, static_cast<int64_t>(StringToSet(t, v.AsString())));
      return;
    case tkFloat: Write(instance, prop, static_cast<long double>(v.AsExtended())); return;
    case tkString:
    case tkLString: Write(instance, prop, VarToStr(v)); return;
    case tkWString: Write(instance, prop, AnsiToWide(VarToStr(v))); return;
    // Passes the original `value`, not the dereferenced `v`, so a Variant that refers to another
    // reaches the writer as it came.
    case tkVariant: Write(instance, prop, value); return;
    case tkDynArray: {
      if (!(v.VarType() & varArray)) throw EVariantTypeCastError("Invalid variant type conversion");
      const TTypeInfo* element = t->ElementType;
      std::vector<Variant> items;
      for (const Variant& e : v.Items())
        items.push_back(element ? typinfo_detail::ItemToVariant(typinfo_detail::VariantToItem(e, element)) : e);
      Write(instance, prop, items);
      return;
    }
    default: InvalidType(prop);
  }
}

int64_t GetOrdProp(TObject* instance, const TPropInfo* prop) {
  if (!IsOrdinal(prop->Kind())) KindError(prop, "an ordinal");
  return std::get<int64_t>(Read(instance, prop));
}

void SetOrdProp(TObject* instance, const TPropInfo* prop, int64_t value) {
  if (!IsOrdinal(prop->Kind())) KindError(prop, "an ordinal");
  // Write would test this too, but testing first makes a read-only property report that rather
  // than a range error.
  if (!prop->HasWriter()) throw EPropertyError(Format("Property %s is read-only", prop->Name));
  CheckRange(prop, value);
  Write(instance, prop, value);
}

// Finds the property and insists on one of the given kinds. An unknown name is reported before a
// wrong kind, and `what` ends up in the message.
static const TPropInfo* OfKind(TObject* instance, const AnsiString& name, std::initializer_list<TTypeKind> kinds,
                               const char* what) {
  const TPropInfo* p = FindPropInfo(instance, name);
  for (TTypeKind k : kinds)
    if (p->Kind() == k) return p;
  KindError(p, what);
}

AnsiString GetEnumProp(TObject* instance, const AnsiString& name) {
  const TPropInfo* p = OfKind(instance, name, {tkEnumeration}, "an enumeration");
  return GetEnumName(p->PropType, std::get<int64_t>(Read(instance, p)));
}

void SetEnumProp(TObject* instance, const AnsiString& name, const AnsiString& value) {
  const TPropInfo* p = OfKind(instance, name, {tkEnumeration}, "an enumeration");
  int e = GetEnumValue(p->PropType, value);
  if (e < 0) throw EPropertyConvertError(Format("Invalid property element: %s", value));
  SetOrdProp(instance, p, e);
}

AnsiString GetSetProp(TObject* instance, const AnsiString& name, bool brackets) {
  const TPropInfo* p = OfKind(instance, name, {tkSet}, "a set");
  return SetToString(p->PropType, static_cast<uint64_t>(std::get<int64_t>(Read(instance, p))), brackets);
}

void SetSetProp(TObject* instance, const AnsiString& name, const AnsiString& value) {
  const TPropInfo* p = OfKind(instance, name, {tkSet}, "a set");
  SetOrdProp(instance, p, static_cast<int64_t>(StringToSet(p->PropType, value)));
}

AnsiString GetStrProp(TObject* instance, const AnsiString& name) {
  const TPropInfo* p = OfKind(instance, name, {tkString, tkLString, tkWString}, "a string");
  TPropData d = Read(instance, p);
  if (p->Kind() == tkWString) return WideToAnsi(std::get<std::u16string>(d));
  return std::get<AnsiString>(d);
}

void SetStrProp(TObject* instance, const AnsiString& name, const AnsiString& value) {
  const TPropInfo* p = OfKind(instance, name, {tkString, tkLString, tkWString}, "a string");
  if (p->Kind() == tkWString) Write(instance, p, AnsiToWide(value));
  else Write(instance, p, value);
}

Extended GetFloatProp(TObject* instance, const AnsiString& name) {
  return std::get<long double>(Read(instance, OfKind(instance, name, {tkFloat}, "a float")));
}

void SetFloatProp(TObject* instance, const AnsiString& name, Extended value) {
  Write(instance, OfKind(instance, name, {tkFloat}, "a float"), static_cast<long double>(value));
}

int64_t GetInt64Prop(TObject* instance, const AnsiString& name) {
  return std::get<int64_t>(Read(instance, OfKind(instance, name, {tkInt64}, "an Int64")));
}

// Goes through SetOrdProp for its range check. A property of kind tkInteger is refused here,
// though SetOrdProp itself would take it.
void SetInt64Prop(TObject* instance, const AnsiString& name, int64_t value) {
  SetOrdProp(instance, OfKind(instance, name, {tkInt64}, "an Int64"), value);
}

Variant GetVariantProp(TObject* instance, const AnsiString& name) {
  return std::get<Variant>(Read(instance, OfKind(instance, name, {tkVariant}, "a Variant")));
}

void SetVariantProp(TObject* instance, const AnsiString& name, const Variant& value) {
  Write(instance, OfKind(instance, name, {tkVariant}, "a Variant"), value);
}

TObject* GetObjectProp(TObject* instance, const AnsiString& name) {
  return std::get<TObject*>(Read(instance, OfKind(instance, name, {tkClass}, "a class")));
}

void SetObjectProp(TObject* instance, const AnsiString& name, TObject* value) {
  const TPropInfo* p = OfKind(instance, name, {tkClass}, "a class");
  // Null passes without a check and is written as it is. An object must be of the property's class
  // or derived from it, tested before the writer sees it.
  if (value && !value->InheritsFrom(p->PropType->ClassType))
    throw EPropertyConvertError(
        Format("Invalid property value: a %s is no %s", value->ClassName(), p->PropType->Name));
  Write(instance, p, value);
}

AnsiString GetMethodTypeName(TObject* instance, const AnsiString& name) {
  return OfKind(instance, name, {tkMethod}, "a method")->PropType->Name;
}

bool IsMethodAssigned(TObject* instance, const AnsiString& name) {
  const TPropInfo* p = OfKind(instance, name, {tkMethod}, "a method");
  return std::get<std::any>(Read(instance, p)).has_value();
}

// Looks up `method` by name in the class of `root` and gives the property a handler bound to
// `root`, which may be a different object from `instance`. An empty name clears the handler by
// writing an empty std::any, the state IsMethodAssigned reports as false. A null `root` with a
// name ends as "not found".
void SetMethodProp(TObject* instance, const AnsiString& name, TObject* root, const AnsiString& method) {
  const TPropInfo* p = OfKind(instance, name, {tkMethod}, "a method");
  if (!p->HasWriter()) throw EPropertyError(Format("Property %s is read-only", p->Name));
  if (method.empty()) {
    p->Writer(instance, std::any());
    return;
  }
  const TMethodInfo* m = MethodAddress(root, method);
  if (!m) throw EPropertyError(Format("Method %s not found", method));
  // The types must be identical, not just convertible, because the handler travels inside a
  // std::any, which gives back its content under its exact type alone.
  if (m->Type != p->PropType->MethodType)
    throw EPropertyConvertError(Format("Method %s does not match the type %s", method, p->PropType->Name));
  p->Writer(instance, m->Bind(root));
}
