// Resources compiled into the program (cmake: vu_resources), and the loading of a form's or data
// module's object text.
//
// The object text:
//   object MainForm: TMainForm          (or "inherited Name: TClass" for a component that exists)
//     Caption = 'Text'#13#10'more' + 'joined'
//     Font.Height = -11                  (dotted names reach into owned objects)
//     BorderIcons = [biSystemMenu, biMinimize]
//     OnCreate = FormCreate              (events: the root's published methods)
//     Items.Strings = ( 'a' 'b' )
//     Glyph.Data = { 0A0B... }
//     object btnConnect: TButton
//       ...
//     end
//   end
// Values: integers ($hex too), floats, 'strings' with '' and #nnn (a Unicode code point), joined
// by +; identifiers (enumeration names, True/False, component names, method names, nil);
// sets [a, b]; lists ( ... ); binary data { hex }. The text is UTF-8; strings become cp1251.
#pragma once

#include "Classes.h"
#include "Streams.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

RTL_EXCEPTION(EResNotFound, Exception)

// ---------------------------------------------------------------------------------------------
// The program's resources.

enum class TResourceType { RCData, Bitmap, Icon };

struct TResourceData {
  AnsiString Name;  // in capitals
  TResourceType Type;
  const uint8_t* Data;
  std::size_t Size;
};

// Called by the code that vu_resources generates; `data` must stay valid for the program's life.
// Names ignore ASCII letter case; a second resource of the same name and type replaces the first.
void RegisterResource(const char* name, TResourceType type, const uint8_t* data, std::size_t size);
const TResourceData* FindResourceData(const AnsiString& name, TResourceType type);  // nullptr if none

// A resource's bytes as a read-only stream; EResNotFound "Resource %s not found" when missing.
class TResourceStream : public TMemoryStream {
  RTL_CLASS_INFO(TResourceStream, TMemoryStream)
public:
  TResourceStream(const AnsiString& name, TResourceType type);
  int64_t Write(const void* buffer, int64_t count) override;  // EStreamError: read-only
};

// ---------------------------------------------------------------------------------------------
// The parsed object text.

struct TObjectTextValue {
  enum TKind { vaInteger, vaFloat, vaString, vaIdent, vaSet, vaList, vaBinary, vaNil };
  TKind Kind = vaNil;
  int64_t Integer = 0;
  long double Float = 0;
  AnsiString Text;                  // vaString (cp1251), vaIdent
  std::vector<AnsiString> Members;  // vaSet
  std::vector<TObjectTextValue> Items;  // vaList
  std::vector<uint8_t> Binary;      // vaBinary
  int Line = 0;
};

struct TObjectTextProperty {
  AnsiString Name;  // may be dotted: "Font.Name"
  TObjectTextValue Value;
  int Line = 0;
};

struct TObjectText {
  bool Inherited = false;
  AnsiString Name;
  AnsiString ClassName;
  std::vector<TObjectTextProperty> Properties;
  std::vector<TObjectText> Children;
  int Line = 0;
};

// Parses UTF-8 object text; EReadError "Line %d: ..." for a syntax error.
TObjectText ParseObjectText(std::string_view utf8);

// ---------------------------------------------------------------------------------------------
// Reading values of defined properties (TFiler::DefineProperty).

class TReader {
public:
  explicit TReader(const TObjectTextValue& value);
  // A list value: ReadListBegin, then items until EndOfList, then ReadListEnd.
  void ReadListBegin();
  bool EndOfList() const;
  void ReadListEnd();
  AnsiString ReadString();
  int32_t ReadInteger();
  int64_t ReadInt64();
  Extended ReadFloat();
  bool ReadBoolean();
  AnsiString ReadIdent();
  // The current value (or list item) without reading it.
  const TObjectTextValue& Current() const;

private:
  const TObjectTextValue& Next(TObjectTextValue::TKind kind, const char* what);
  const TObjectTextValue& FValue;
  bool FInList = false;
  std::size_t FIndex = 0;
  bool FDone = false;
};

// ---------------------------------------------------------------------------------------------
// Loading components.

// Loads the object text into `root`, as a form's or data module's resource:
//  - the root and every component created are marked csLoading while it runs;
//  - the root takes the text's name (made unique in its owner), and each property in the order
//    the text stores it: published properties through their writers; a dotted name reaches the
//    owned object through the property's reader and sets its property there; values that are no
//    published property go to the object's DefineProperties;
//  - each nested object is created by class name (first the classes of the root's published
//    fields, then the class registry), owned by the root, named, parented to the enclosing
//    object through SetParentComponent, and then read the same way; the root's published field
//    of that name points at it;
//  - events are bound to the root's published methods by name; component references are
//    resolved among the root and its components once everything has been read;
//  - finally Loaded runs on every component read, in the order they were read (children in text
//    order, depth first), the root last; each clears its csLoading.
// Errors: EReadError "Line %d: ..." for syntax; EClassNotFound "Class %s not found";
// EReadError "Error reading %s.%s: %s" (component, property, reason) for a property that does not
// exist ("Property %s does not exist"), is read-only, or gets a value that does not fit. After an
// error the components created so far stay with the root, none of them in the loading state.
void LoadComponentFromText(TComponent* root, std::string_view utf8);
void LoadComponent(TComponent* root, const TObjectText& text);

// Loads the resource named after the class in capitals ("TMAINFORM") into `instance`; false when
// there is none.
bool ReadComponentRes(const AnsiString& resName, TComponent* instance);
// Loads the resources of the instance's class and of its ancestors below `rootAncestor` (TForm,
// TDataModule), the eldest first; false when none of them has a resource.
bool InitInheritedComponent(TComponent* instance, const TClassInfo* rootAncestor);
