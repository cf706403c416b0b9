// Run-time type information: published properties, methods and fields per class.
//
// Each class declares its published members once, in the .cpp file that also defines its
// constructor (so that the linker keeps the registration):
//
//   VCL_PUBLISHED(TButton) {
//     Property("Caption", &TButton::Caption, &TButton::SetCaption, TypeInfo_TCaption());
//     Property("Default", &TButton::Default, &TButton::SetDefault);
//     Property("OnClick", &TButton::OnClick, &TButton::OnClick);   // a public TNotifyEvent member
//     Property("Font", &TButton::Font, &TButton::SetFont);         // owned object: TFont*
//   }
//   VCL_PUBLISHED(TMainForm) {
//     Field("btnConnect", &TMainForm::btnConnect);                 // TButton* member, set by loading
//     Method("btnConnectClick", &TMainForm::btnConnectClick);      // void (TObject* Sender)
//   }
//
// A getter is a const member function or a data member; a setter is a member function taking the
// value, a data member, or nullptr for a read-only property. The property's type info comes from
// its C++ type; pass one for named aliases (TColor, TCaption, TDateTime, ...). Properties keep
// their declared order; a class's list follows its ancestors' lists, and a derived class that
// declares a name again replaces the ancestor's entry. Look-ups ignore ASCII letter case.
#pragma once

#include "SysUtils.h"
#include "Variants.h"

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

class TComponent;

enum TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray
};
constexpr int TypeKindCount = 18;

RTL_EXCEPTION(EPropertyError, Exception)         // a property that does not exist or can't be used
RTL_EXCEPTION(EPropertyConvertError, Exception)  // a value that does not fit the property's type

// ---------------------------------------------------------------------------------------------
// Type info records.

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  AnsiString Name;
  int64_t MinValue = 0;  // ordinal kinds: the range of values
  int64_t MaxValue = 0;
  std::vector<AnsiString> Names;          // tkEnumeration: value names; tkSet: member names by bit
  const TClassInfo* ClassType = nullptr;  // tkClass
  const TTypeInfo* ElementType = nullptr;  // tkDynArray: the items' type
  std::type_index MethodType = typeid(void);  // tkMethod: the std::function type of the event
};

// The type info of a C++ type; specialised for every type a property may have.
template <class T, class = void> struct TTypeInfoOf;  // no info: not publishable

// A copy of `base` under another name, for aliases such as TColor (Integer) or TCaption (String).
TTypeInfo RenamedTypeInfo(const TTypeInfo* base, const char* name);
// An enumeration's info from the member list text "a, b, c" (as the macro's stringified list).
TTypeInfo MakeEnumTypeInfo(const char* name, const char* members);

// `TypeInfo_Alias()` for `using Alias = <published type>;`
#define VCL_TYPE_ALIAS(Alias)                                                      \
  inline const TTypeInfo* TypeInfo_##Alias() {                                     \
    static const TTypeInfo info = RenamedTypeInfo(TTypeInfoOf<Alias>::Get(), #Alias); \
    return &info;                                                                  \
  }

// Declares an enumeration with consecutive values from 0 and its type info, at global namespace
// scope (these macros specialise TTypeInfoOf):
//   VCL_ENUM(TBorderStyle, bsNone, bsSingle, bsSizeable)
#define VCL_ENUM(Name, ...)                                                        \
  enum Name : uint8_t { __VA_ARGS__ };                                             \
  VCL_ENUM_INFO(Name, __VA_ARGS__)

// Type info for an enumeration declared elsewhere with consecutive values from 0.
#define VCL_ENUM_INFO(Name, ...)                                                   \
  template <> struct TTypeInfoOf<Name> {                                           \
    static const TTypeInfo* Get() {                                                \
      static const TTypeInfo info = MakeEnumTypeInfo(#Name, #__VA_ARGS__);         \
      return &info;                                                                \
    }                                                                              \
  };

// ---------------------------------------------------------------------------------------------
// Sets of enumeration members (up to 64), as the platform's `set of`.

template <class E> class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  constexpr uint64_t Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E e) {
    FBits |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    FBits &= ~Bit(e);
    return *this;
  }
  constexpr TSet& operator<<(E e) { return Include(e); }
  constexpr TSet& operator>>(E e) { return Exclude(e); }
  constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
  constexpr bool operator==(const TSet&) const = default;

private:
  static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
  uint64_t FBits = 0;
};

// Declares `using Name = TSet<Element>;` and its type info (Element needs VCL_ENUM or VCL_ENUM_INFO).
#define VCL_SET(Name, Element)                                                     \
  using Name = TSet<Element>;                                                      \
  template <> struct TTypeInfoOf<Name> {                                           \
    static const TTypeInfo* Get() {                                                \
      static const TTypeInfo info = MakeSetTypeInfo(#Name, TTypeInfoOf<Element>::Get()); \
      return &info;                                                                \
    }                                                                              \
  };
TTypeInfo MakeSetTypeInfo(const char* name, const TTypeInfo* element);

// Declares an event type (a method pointer): `using Name = std::function<Signature>;` and its type
// info. Two event types need two different signatures.
//   VCL_EVENT_TYPE(TKeyPressEvent, void(TObject* Sender, char& Key))
#define VCL_EVENT_TYPE(Name, ...)                                                  \
  using Name = std::function<__VA_ARGS__>;                                         \
  template <> struct TTypeInfoOf<Name> {                                           \
    static const TTypeInfo* Get() {                                                \
      static const TTypeInfo info = MakeMethodTypeInfo(#Name, typeid(Name));       \
      return &info;                                                                \
    }                                                                              \
  };
TTypeInfo MakeMethodTypeInfo(const char* name, std::type_index type);

VCL_EVENT_TYPE(TNotifyEvent, void(TObject* Sender))

// Built-in types.
const TTypeInfo* OrdinalTypeInfo(TTypeKind kind, const char* name, int64_t min, int64_t max);
template <class T>
struct TTypeInfoOf<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static const TTypeInfo* Get() {
    if constexpr (std::is_same_v<T, char>) return OrdinalTypeInfo(tkChar, "Char", 0, 255);
    else if constexpr (std::is_same_v<T, char16_t>) return OrdinalTypeInfo(tkWChar, "WideChar", 0, 65535);
    else if constexpr (std::is_same_v<T, int8_t>) return OrdinalTypeInfo(tkInteger, "ShortInt", -128, 127);
    else if constexpr (std::is_same_v<T, uint8_t>) return OrdinalTypeInfo(tkInteger, "Byte", 0, 255);
    else if constexpr (std::is_same_v<T, int16_t>) return OrdinalTypeInfo(tkInteger, "SmallInt", -32768, 32767);
    else if constexpr (std::is_same_v<T, uint16_t>) return OrdinalTypeInfo(tkInteger, "Word", 0, 65535);
    else if constexpr (std::is_same_v<T, int32_t>)
      return OrdinalTypeInfo(tkInteger, "Integer", INT32_MIN, INT32_MAX);
    else if constexpr (std::is_same_v<T, uint32_t>) return OrdinalTypeInfo(tkInteger, "Cardinal", 0, UINT32_MAX);
    else if constexpr (std::is_same_v<T, int64_t>)
      return OrdinalTypeInfo(tkInt64, "Int64", INT64_MIN, INT64_MAX);
    else static_assert(sizeof(T) == 0, "no published form for this integer type");
  }
};
template <> struct TTypeInfoOf<bool> {
  static const TTypeInfo* Get();
};
template <> struct TTypeInfoOf<float> {
  static const TTypeInfo* Get();
};
template <> struct TTypeInfoOf<double> {
  static const TTypeInfo* Get();
};
template <> struct TTypeInfoOf<long double> {
  static const TTypeInfo* Get();
};
template <> struct TTypeInfoOf<AnsiString> {
  static const TTypeInfo* Get();
};
template <> struct TTypeInfoOf<std::u16string> {
  static const TTypeInfo* Get();
};
template <> struct TTypeInfoOf<Variant> {
  static const TTypeInfo* Get();
};
const TTypeInfo* ClassTypeInfo(const TClassInfo* cls);
template <class T> struct TTypeInfoOf<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
  static const TTypeInfo* Get() { return ClassTypeInfo(T::StaticClassInfo()); }
};
// Dynamic arrays, named after their element: "array of Integer".
const TTypeInfo* DynArrayTypeInfo(const TTypeInfo* element);
template <class T> struct TTypeInfoOf<std::vector<T>> {
  static const TTypeInfo* Get() { return DynArrayTypeInfo(TTypeInfoOf<T>::Get()); }
};

using TCaption = AnsiString;
using TComponentName = AnsiString;
VCL_TYPE_ALIAS(TCaption)
VCL_TYPE_ALIAS(TComponentName)
VCL_TYPE_ALIAS(TDateTime)

// Enumeration and set names.
AnsiString GetEnumName(const TTypeInfo* type, int64_t value);  // "" outside the range
int GetEnumValue(const TTypeInfo* type, const AnsiString& name);  // -1 when no member has the name
// Members joined by commas, without brackets unless asked for.
AnsiString SetToString(const TTypeInfo* setType, uint64_t bits, bool brackets = false);
// "a, b" or "[a,b]"; an unknown member raises EPropertyConvertError "Invalid property element: %s".
uint64_t StringToSet(const TTypeInfo* setType, const AnsiString& text);

// ---------------------------------------------------------------------------------------------
// Property records.

// What a property's reader gives and its writer takes, by kind:
//   ordinal kinds and tkInt64: int64_t (sets as member bits); tkFloat: long double;
//   tkString, tkLString: AnsiString; tkWString: std::u16string; tkVariant: Variant;
//   tkClass: TObject*; tkMethod: std::any holding the event's std::function; tkDynArray: items.
using TPropData = std::variant<int64_t, long double, AnsiString, std::u16string, Variant, TObject*,
                               std::any, std::vector<Variant>>;

class TPropInfo {
public:
  AnsiString Name;
  const TTypeInfo* PropType = nullptr;
  const TClassInfo* Publisher = nullptr;  // the class that declares it
  std::function<TPropData(TObject*)> Reader;               // empty: no reader
  std::function<void(TObject*, const TPropData&)> Writer;  // empty: no writer
  std::function<bool(TObject*)> StoredFn;                  // empty: always stored

  TTypeKind Kind() const { return PropType ? PropType->Kind : tkUnknown; }
  bool HasReader() const { return static_cast<bool>(Reader); }
  bool HasWriter() const { return static_cast<bool>(Writer); }
  bool IsStored(TObject* instance) const { return !StoredFn || StoredFn(instance); }

  TPropInfo& Stored(bool stored);
  TPropInfo& Stored(std::function<bool(TObject*)> fn);
};

// A published method: for a given instance, a callable bound to it (std::any holding the
// std::function of the method's signature).
struct TMethodInfo {
  AnsiString Name;
  std::type_index Type = typeid(void);
  std::function<std::any(TObject* instance)> Bind;
};

// A published field: a member of a root that loading sets to the component of the same name.
struct TFieldInfo {
  AnsiString Name;
  const TClassInfo* FieldClass = nullptr;
  std::function<void(TObject* root, TObject* value)> Set;  // value: the component, or none
  // Creates a component of the field's class (when it is a concrete component class).
  std::function<TComponent*(TComponent* owner)> Factory;
};

// ---------------------------------------------------------------------------------------------
// Look-ups. Each searches the class and then its ancestors; names ignore ASCII letter case.

const TPropInfo* GetPropInfo(const TClassInfo* cls, const AnsiString& name);
const TPropInfo* GetPropInfo(const TObject* instance, const AnsiString& name);
// Ancestors' properties first, each class's in declared order.
std::vector<const TPropInfo*> GetPropList(const TClassInfo* cls);
bool IsPublishedProp(const TObject* instance, const AnsiString& name);
// The kind of a property; EPropertyError "Property %s does not exist" when there is none.
TTypeKind PropType(const TObject* instance, const AnsiString& name);
const TPropInfo* FindPropInfo(const TObject* instance, const AnsiString& name);  // raises instead of nullptr

const TMethodInfo* MethodAddress(const TClassInfo* cls, const AnsiString& name);
const TMethodInfo* MethodAddress(const TObject* instance, const AnsiString& name);
const TFieldInfo* FieldAddress(const TClassInfo* cls, const AnsiString& name);
std::vector<const TFieldInfo*> GetFieldList(const TClassInfo* cls);

// ---------------------------------------------------------------------------------------------
// Reading and writing by name.

// The value as a Variant: ordinal kinds as numbers (with preferStrings, enumerations as their
// value's name and sets as their members joined by commas, without brackets); characters as
// their codes; tkClass as a 32-bit number that stands for the object (0 for none); tkMethod as
// the name of the method's type; wide text as text; tkDynArray as an array Variant.
// tkUnknown, tkArray, tkRecord and tkInterface raise EPropertyConvertError "Invalid property type: %s".
Variant GetPropValue(TObject* instance, const AnsiString& name, bool preferStrings = true);
Variant GetPropValue(TObject* instance, const TPropInfo* prop, bool preferStrings = true);
// Converts the Variant to the property's type and calls its writer. Errors: the Variant's own
// conversion errors; ERangeError "Range check error" for an ordinal outside the type's range;
// EPropertyConvertError "Invalid property element: %s" for an unknown enumeration or set name;
// EPropertyConvertError "Invalid property type: %s" for the kinds that can't be written from a
// Variant (tkClass, tkMethod and those the reader refuses); EPropertyError for a missing writer.
void SetPropValue(TObject* instance, const AnsiString& name, const Variant& value);
void SetPropValue(TObject* instance, const TPropInfo* prop, const Variant& value);

// Typed access. Each raises EPropertyError when the property is missing, has no reader or writer
// as needed, or is of another kind.
int64_t GetOrdProp(TObject* instance, const TPropInfo* prop);
void SetOrdProp(TObject* instance, const TPropInfo* prop, int64_t value);  // range-checked
AnsiString GetEnumProp(TObject* instance, const AnsiString& name);
void SetEnumProp(TObject* instance, const AnsiString& name, const AnsiString& value);
AnsiString GetSetProp(TObject* instance, const AnsiString& name, bool brackets = false);
void SetSetProp(TObject* instance, const AnsiString& name, const AnsiString& value);
AnsiString GetStrProp(TObject* instance, const AnsiString& name);
void SetStrProp(TObject* instance, const AnsiString& name, const AnsiString& value);
Extended GetFloatProp(TObject* instance, const AnsiString& name);
void SetFloatProp(TObject* instance, const AnsiString& name, Extended value);
int64_t GetInt64Prop(TObject* instance, const AnsiString& name);
void SetInt64Prop(TObject* instance, const AnsiString& name, int64_t value);
Variant GetVariantProp(TObject* instance, const AnsiString& name);
void SetVariantProp(TObject* instance, const AnsiString& name, const Variant& value);
TObject* GetObjectProp(TObject* instance, const AnsiString& name);
// The object must be of the property's class (or none): else EPropertyConvertError.
void SetObjectProp(TObject* instance, const AnsiString& name, TObject* value);
// The name of the event type of a tkMethod property ("TNotifyEvent").
AnsiString GetMethodTypeName(TObject* instance, const AnsiString& name);
// Whether the event property holds a handler.
bool IsMethodAssigned(TObject* instance, const AnsiString& name);
// Assigns `root`'s published method `method` to the event property `name` of `instance`.
// EPropertyError "Method %s not found" for an unknown method; EPropertyConvertError
// "Method %s does not match the type %s" when the signatures differ. An empty method name clears it.
void SetMethodProp(TObject* instance, const AnsiString& name, TObject* root, const AnsiString& method);

// A 32-bit number standing for an object, as tkClass properties read (0 for none).
int32_t ObjectToken(const TObject* object);

// ---------------------------------------------------------------------------------------------
// Declaring the published members of a class.

namespace typinfo_detail {

// Forms of values per C++ type.
template <class V, class = void> struct Conv;

template <class V> struct Conv<V, std::enable_if_t<std::is_integral_v<V> || std::is_enum_v<V>>> {
  static TPropData To(V v) {
    // A character is its code 0..255, not the signed value of a plain char.
    if constexpr (std::is_same_v<V, char>) return static_cast<int64_t>(static_cast<unsigned char>(v));
    else return static_cast<int64_t>(v);
  }
  static V From(const TPropData& d) {
    if constexpr (std::is_same_v<V, bool>) return std::get<int64_t>(d) != 0;
    else return static_cast<V>(std::get<int64_t>(d));
  }
};
template <class E> struct Conv<TSet<E>> {
  static TPropData To(TSet<E> v) { return static_cast<int64_t>(v.Bits()); }
  static TSet<E> From(const TPropData& d) { return TSet<E>::FromBits(static_cast<uint64_t>(std::get<int64_t>(d))); }
};
template <class V> struct Conv<V, std::enable_if_t<std::is_floating_point_v<V>>> {
  static TPropData To(V v) { return static_cast<long double>(v); }
  static V From(const TPropData& d) { return static_cast<V>(std::get<long double>(d)); }
};
template <> struct Conv<AnsiString> {
  static TPropData To(const AnsiString& v) { return v; }
  static AnsiString From(const TPropData& d) { return std::get<AnsiString>(d); }
};
template <> struct Conv<std::u16string> {
  static TPropData To(const std::u16string& v) { return v; }
  static std::u16string From(const TPropData& d) { return std::get<std::u16string>(d); }
};
template <> struct Conv<Variant> {
  static TPropData To(const Variant& v) { return v; }
  static Variant From(const TPropData& d) { return std::get<Variant>(d); }
};
template <class T> struct Conv<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
  static TPropData To(T* v) { return static_cast<TObject*>(v); }
  static T* From(const TPropData& d) {
    TObject* o = std::get<TObject*>(d);
    return o ? dynamic_cast<T*>(o) : nullptr;
  }
};
// An event without a handler travels as an empty std::any.
template <class Sig> struct Conv<std::function<Sig>> {
  static TPropData To(const std::function<Sig>& v) { return v ? std::any(v) : std::any(); }
  static std::function<Sig> From(const TPropData& d) {
    const std::any& a = std::get<std::any>(d);
    if (!a.has_value()) return {};
    return std::any_cast<std::function<Sig>>(a);
  }
};
Variant ItemToVariant(const TPropData& d);
TPropData VariantToItem(const Variant& v, const TTypeInfo* element);
template <class T> struct Conv<std::vector<T>> {
  static TPropData To(const std::vector<T>& v) {
    std::vector<Variant> r;
    for (const T& e : v) r.push_back(ItemToVariant(Conv<T>::To(e)));
    return r;
  }
  static std::vector<T> From(const TPropData& d) {
    std::vector<T> r;
    for (const Variant& e : std::get<std::vector<Variant>>(d))
      r.push_back(Conv<T>::From(VariantToItem(e, TTypeInfoOf<T>::Get())));
    return r;
  }
};

template <class F> struct MethodTraits;
template <class R, class C, class... A> struct MethodTraits<R (C::*)(A...)> {
  using Class = C;
  using Function = std::function<R(A...)>;
};
template <class R, class C, class... A> struct MethodTraits<R (C::*)(A...) const> {
  using Class = C;
  using Function = std::function<R(A...)>;
};

void RegisterProperty(const TClassInfo* cls, TPropInfo info, TPropInfo*& out);
void RegisterMethod(const TClassInfo* cls, TMethodInfo info);
void RegisterField(const TClassInfo* cls, TFieldInfo info);
[[noreturn]] void WrongInstance(const TClassInfo* cls, const TObject* instance);

template <class C> C* Cast(TObject* o) {
  C* c = dynamic_cast<C*>(o);
  if (!c) WrongInstance(C::StaticClassInfo(), o);
  return c;
}

}  // namespace typinfo_detail

template <class C> class TPublisher {
public:
  // Getter: a const member function or a data member; setter: a member function, a data member
  // or nullptr (read-only). `type` names an alias of the C++ type; it must be of the same kind.
  template <class G, class S = std::nullptr_t>
  TPropInfo& Property(const char* name, G get, S set = nullptr, const TTypeInfo* type = nullptr) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, C&>>;
    using Cv = typinfo_detail::Conv<V>;
    TPropInfo info;
    info.Name = name;
    info.PropType = type ? type : TTypeInfoOf<V>::Get();
    info.Publisher = C::StaticClassInfo();
    info.Reader = [get](TObject* o) -> TPropData { return Cv::To(std::invoke(get, *typinfo_detail::Cast<C>(o))); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      info.Writer = [set](TObject* o, const TPropData& d) {
        C& c = *typinfo_detail::Cast<C>(o);
        if constexpr (std::is_member_object_pointer_v<S>) std::invoke(set, c) = Cv::From(d);
        else std::invoke(set, c, Cv::From(d));
      };
    }
    TPropInfo* out = nullptr;
    typinfo_detail::RegisterProperty(C::StaticClassInfo(), std::move(info), out);
    return *out;
  }
  // A property whose kind the reader refuses (tkUnknown, tkArray, tkRecord, tkInterface): it is
  // found by name and reports its kind, and reading or writing it fails.
  TPropInfo& Property(const char* name, const TTypeInfo* type) {
    TPropInfo info;
    info.Name = name;
    info.PropType = type;
    info.Publisher = C::StaticClassInfo();
    TPropInfo* out = nullptr;
    typinfo_detail::RegisterProperty(C::StaticClassInfo(), std::move(info), out);
    return *out;
  }

  template <class M> void Method(const char* name, M method) {
    using Fn = typename typinfo_detail::MethodTraits<M>::Function;
    using Owner = typename typinfo_detail::MethodTraits<M>::Class;
    TMethodInfo info;
    info.Name = name;
    info.Type = typeid(Fn);
    info.Bind = [method](TObject* instance) -> std::any {
      Owner* self = typinfo_detail::Cast<C>(instance);
      return Fn([self, method](auto&&... args) { return (self->*method)(std::forward<decltype(args)>(args)...); });
    };
    typinfo_detail::RegisterMethod(C::StaticClassInfo(), std::move(info));
  }

  template <class T, class C2> void Field(const char* name, T* C2::*field) {
    static_assert(std::is_base_of_v<TObject, T>, "a published field holds a component");
    TFieldInfo info;
    info.Name = name;
    info.FieldClass = T::StaticClassInfo();
    info.Set = [field](TObject* root, TObject* value) {
      C* self = typinfo_detail::Cast<C>(root);
      self->*field = value ? dynamic_cast<T*>(value) : nullptr;
    };
    if constexpr (std::is_constructible_v<T, TComponent*> && !std::is_abstract_v<T>)
      info.Factory = [](TComponent* owner) -> TComponent* { return new T(owner); };
    typinfo_detail::RegisterField(C::StaticClassInfo(), std::move(info));
  }
};

#define VCL_PUBLISHED_CAT2(a, b) a##b
#define VCL_PUBLISHED_CAT(a, b) VCL_PUBLISHED_CAT2(a, b)
#define VCL_PUBLISHED(Class)                                                       \
  namespace {                                                                      \
  struct VCL_PUBLISHED_CAT(Published_, Class) : TPublisher<Class> {                \
    VCL_PUBLISHED_CAT(Published_, Class)() { Declare(); }                          \
    void Declare();                                                                \
  };                                                                               \
  const VCL_PUBLISHED_CAT(Published_, Class) VCL_PUBLISHED_CAT(published_, Class); \
  }                                                                                \
  void VCL_PUBLISHED_CAT(Published_, Class)::Declare()
