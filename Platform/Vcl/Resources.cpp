/*
 * Turns textual object descriptions into live components. A single-pass parser builds a tree of
 * objects, properties and values, and a loader walks that tree, creating children and writing
 * published properties through type information or handing the value to an object's own
 * defined-property readers. References between components wait until the whole tree is read, and
 * the loaded notifications come last. Resource bytes come from a process-wide table that must be
 * filled before a lookup by name. Failures surface as exceptions, mostly EReadError with a line
 * number or a component and property path.
 */
#include "Resources.h"

#include "Graphics.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

// ---------------------------------------------------------------------------------------------
// Reading values of defined properties.

TReader::TReader(const TObjectTextValue& value) : FValue(value) {}

// Outside a list the one value itself is current; inside, the item at FIndex is. Looking does not
// consume, so callers can inspect the kind or keep the line number before they read.
const TObjectTextValue& TReader::Current() const {
  if (FInList) {
    if (FIndex >= FValue.Items.size()) throw EReadError(Format("Line %d: end of list reached", FValue.Line));
    return FValue.Items[FIndex];
  }
  return FValue;
}

// FDone also blocks a second pass over a list that was already closed. Items that are lists
// themselves cannot be opened, because FInList is a flag and not a depth.
void TReader::ReadListBegin() {
  if (FInList || FDone || FValue.Kind != TObjectTextValue::vaList)
    throw EReadError(Format("Line %d: a list ( ... ) expected", FValue.Line));
  FInList = true;
  FIndex = 0;
}

// Gives false when no list is open, which is why ReadListEnd without a matching ReadListBegin
// raises.
bool TReader::EndOfList() const { return FInList && FIndex >= FValue.Items.size(); }

// Closing demands that the items are used up, then marks the whole value as read, so a reader
// serves one value and no more.
void TReader::ReadListEnd() {
  if (!EndOfList()) throw EReadError(Format("Line %d: end of list expected", FValue.Line));
  FInList = false;
  FDone = true;
}

// All the typed reads go through here. The kind is checked before anything advances, so a read of
// the wrong kind leaves the position where it was. The returned reference points into the value
// tree given to the constructor, which must outlive the reader.
const TObjectTextValue& TReader::Next(TObjectTextValue::TKind kind, const char* what) {
  const TObjectTextValue& v = Current();
  if (v.Kind != kind) throw EReadError(Format("Line %d: %s expected", v.Line, AnsiString(what)));
  if (FInList) ++FIndex;
  else if (FDone) throw EReadError(Format("Line %d: the value has been read", v.Line));
  else FDone = true;
  return v;
}

AnsiString TReader::ReadString() { return Next(TObjectTextValue::vaString, "a string").Text; }

int64_t TReader::ReadInt64() { return Next(TObjectTextValue::vaInteger, "an integer").Integer; }

int32_t TReader::ReadInteger() {
  // Taken before the read, since ReadInt64 moves on to the next item and the error should name the
  // line of this one. A value that fails the range check has already been consumed.
  const TObjectTextValue& v = Current();
  int64_t i = ReadInt64();
  if (i < INT32_MIN || i > INT32_MAX) throw EReadError(Format("Line %d: integer out of range", v.Line));
  return static_cast<int32_t>(i);
}

Extended TReader::ReadFloat() {
  const TObjectTextValue& v = Current();
  // Whole numbers are written without a decimal point, so 12 is accepted where a float is wanted
  // and becomes 12.0.
  if (v.Kind == TObjectTextValue::vaInteger) return static_cast<Extended>(ReadInt64());
  return Next(TObjectTextValue::vaFloat, "a number").Float;
}

AnsiString TReader::ReadIdent() { return Next(TObjectTextValue::vaIdent, "an identifier").Text; }

// True and False are plain identifiers in the text, compared without regard to case; any other
// identifier raises after it has been consumed.
bool TReader::ReadBoolean() {
  const TObjectTextValue& v = Current();
  AnsiString id = ReadIdent();
  if (SameText(id, "True")) return true;
  if (SameText(id, "False")) return false;
  throw EReadError(Format("Line %d: True or False expected", v.Line));
}

// ---------------------------------------------------------------------------------------------
// The program's resources.

namespace {

// A function-local static is built on first use, so resources can be registered from static
// initialisers of other source files in any order. The type is part of the key, so one name may
// exist once per resource type.
std::map<std::pair<int, AnsiString>, TResourceData>& ResourceTable() {
  static std::map<std::pair<int, AnsiString>, TResourceData> table;
  return table;
}

}  // namespace

// Only the pointer is stored, so the bytes must stay valid as long as lookups can happen.
// Registering the same name and type again replaces the earlier entry.
void RegisterResource(const char* name, TResourceType type, const uint8_t* data, std::size_t size) {
  AnsiString key = UpperCase(name);
  ResourceTable()[{static_cast<int>(type), key}] = TResourceData{key, type, data, size};
}

// Names match without regard to case because both sides are upper-cased. The pointer leads into a
// map node, which later insertions do not move; registering the same key again overwrites the
// entry behind it.
const TResourceData* FindResourceData(const AnsiString& name, TResourceType type) {
  auto& table = ResourceTable();
  auto it = table.find({static_cast<int>(type), UpperCase(name)});
  return it == table.end() ? nullptr : &it->second;
}

TResourceStream::TResourceStream(const AnsiString& name, TResourceType type) {
  const TResourceData* r = FindResourceData(name, type);
  if (!r) throw EResNotFound(Format("Resource %s not found", name));
  // The qualified call is needed: a plain Write would reach this class's own override, which
  // always throws. Writing leaves the position at the end, hence the rewind that follows.
  TMemoryStream::Write(r->Data, static_cast<int64_t>(r->Size));
  SetPosition(0);
}

int64_t TResourceStream::Write(const void*, int64_t) { throw EStreamError("Can't write to a read-only resource stream"); }

// ---------------------------------------------------------------------------------------------
// Parsing the object text.

namespace {

// Recursive descent over a view of the text, with FPos as the one cursor and FLine kept in step
// for messages. The first error throws, so no partial tree is returned. The text must stay alive
// while parsing runs.
class TParser {
public:
  explicit TParser(std::string_view text) : FText(text) {}

  TObjectText ParseRoot() {
    SkipBlanks();
    TObjectText root = ParseObject();
    SkipBlanks();
    if (FPos < FText.size()) Error("text after the last end");
    return root;
  }

private:
  [[noreturn]] void Error(const std::string& what) const {
    throw EReadError(Format("Line %d: %s", FLine, AnsiString(what)));
  }

  bool AtEnd() const { return FPos >= FText.size(); }
  // Past the end this gives a zero character, which is no letter, digit or quote, so the scanning
  // loops stop there without an end test of their own.
  char Peek(std::size_t ahead = 0) const { return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0'; }

  // Line counting happens here alone. That holds because no token may contain a line break; code
  // that steps over characters elsewhere has already looked at them.
  void SkipBlanks() {
    while (!AtEnd()) {
      char c = FText[FPos];
      if (c == '\n') {
        ++FLine;
        ++FPos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++FPos;
      } else {
        break;
      }
    }
  }

  static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IdentChar(char c) { return IdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

  // An identifier, with dots between parts when `dotted`.
  AnsiString Ident(bool dotted, const char* what) {
    SkipBlanks();
    if (!IdentStart(Peek())) Error(std::string(what) + " expected");
    std::size_t start = FPos;
    for (;;) {
      while (IdentChar(Peek())) ++FPos;
      // A dot belongs to the name only when another part follows: "Font.Name" is taken whole,
      // while in "Font.1" the scan stops before the dot.
      if (dotted && Peek() == '.' && IdentStart(Peek(1))) {
        ++FPos;
        continue;
      }
      break;
    }
    return AnsiString(FText.substr(start, FPos - start));
  }

  void Expect(char c) {
    SkipBlanks();
    if (Peek() != c) Error(std::string("'") + c + "' expected");
    ++FPos;
  }

  // Nesting deep enough to exhaust the stack is no resource anyone writes.
  struct TDepth {
    explicit TDepth(TParser& p) : P(p) {
      // Objects and values share this count, so a list inside a property of the root is level two.
      // 200 open levels are accepted and the next one raises.
      if (++P.FDepth > 200) P.Error("objects or lists nested too deeply");
    }
    ~TDepth() { --P.FDepth; }
    TParser& P;
  };

  // Accepts "object Name: Class" as well as "object Class", where the single word is the class and
  // the name stays empty. Callers skip blanks first, so the recorded line is that of the keyword.
  TObjectText ParseObject() {
    TDepth depth(*this);
    TObjectText obj;
    obj.Line = FLine;
    AnsiString word = Ident(false, "object");
    if (SameText(word, "inherited")) obj.Inherited = true;
    else if (!SameText(word, "object")) Error("object expected");
    AnsiString first = Ident(false, "a name");
    SkipBlanks();
    if (Peek() == ':') {
      ++FPos;
      obj.Name = first;
      obj.ClassName = Ident(false, "a class name");
    } else {
      obj.ClassName = first;
    }
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Error("end expected");
      int line = FLine;
      // Blanks are already skipped at this point, so going back to a keyword needs the position
      // alone and not the line number.
      std::size_t save = FPos;
      AnsiString name = Ident(true, "a property, object or end");
      if (SameText(name, "end")) break;
      // The keyword is put back because ParseObject reads it again to tell "object" from
      // "inherited". Children and properties go to separate lists, so their order relative to each
      // other in the text is not kept.
      if (SameText(name, "object") || SameText(name, "inherited")) {
        FPos = save;
        obj.Children.push_back(ParseObject());
        continue;
      }
      if (name.find('.') == std::string::npos && (SameText(name, "inline"))) Error("inline objects are not supported");
      Expect('=');
      TObjectTextProperty prop;
      prop.Name = name;
      prop.Line = line;
      prop.Value = ParseValue();
      obj.Properties.push_back(std::move(prop));
    }
    return obj;
  }

  // The first character decides the kind of value, with no backtracking between kinds. Lists call
  // this again for each item, which is why it counts towards the nesting limit.
  TObjectTextValue ParseValue() {
    TDepth depth(*this);
    SkipBlanks();
    TObjectTextValue v;
    v.Line = FLine;
    char c = Peek();
    if (c == '\'' || c == '#') {
      v.Kind = TObjectTextValue::vaString;
      v.Text = StringParts();
      // A string may continue after a plus sign, even on a later line: 'ab' + 'cd' gives abcd.
      // When no plus follows, both position and line go back, otherwise the line breaks just
      // skipped would be counted twice.
      for (;;) {
        std::size_t save = FPos;
        int saveLine = FLine;
        SkipBlanks();
        if (Peek() != '+') {
          FPos = save;
          FLine = saveLine;
          break;
        }
        ++FPos;
        SkipBlanks();
        if (Peek() != '\'' && Peek() != '#') Error("a string expected after +");
        v.Text += StringParts();
      }
    } else if (c == '-' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      Number(v);
    } else if (IdentStart(c)) {
      v.Text = Ident(true, "an identifier");
      // The word nil gets a kind of its own, so that consumers can tell "no object" from the name
      // of one.
      v.Kind = SameText(v.Text, "nil") ? TObjectTextValue::vaNil : TObjectTextValue::vaIdent;
    } else if (c == '[') {
      ++FPos;
      v.Kind = TObjectTextValue::vaSet;
      SkipBlanks();
      // An empty set [] is valid, but after a comma another member is required, so [a,] raises.
      if (Peek() != ']') {
        for (;;) {
          v.Members.push_back(Ident(false, "a set member"));
          SkipBlanks();
          if (Peek() == ',') {
            ++FPos;
            continue;
          }
          break;
        }
      }
      Expect(']');
    } else if (c == '(') {
      ++FPos;
      v.Kind = TObjectTextValue::vaList;
      // Items have no separators besides blanks. Each pass either consumes an item or throws, so
      // the loop ends.
      for (;;) {
        SkipBlanks();
        if (AtEnd()) Error("')' expected");
        if (Peek() == ')') {
          ++FPos;
          break;
        }
        v.Items.push_back(ParseValue());
      }
    } else if (c == '{') {
      ++FPos;
      v.Kind = TObjectTextValue::vaBinary;
      // Holds the first digit of a pair, or -1 between pairs. Blanks and line breaks may fall even
      // inside a pair: 4 then D gives 4 * 16 + 13 = 77.
      int high = -1;
      for (;;) {
        SkipBlanks();
        if (AtEnd()) Error("'}' expected");
        char h = Peek();
        if (h == '}') {
          ++FPos;
          break;
        }
        int d = HexDigit(h);
        if (d < 0) Error("a hexadecimal digit expected");
        ++FPos;
        if (high < 0) {
          high = d;
        } else {
          v.Binary.push_back(static_cast<uint8_t>(high * 16 + d));
          high = -1;
        }
      }
      if (high >= 0) Error("binary data with an odd number of digits");
    } else if (c == '<') {
      Error("collections are not supported");
    } else {
      Error("a value expected");
    }
    return v;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads a decimal integer, a float, or a hexadecimal integer after a dollar sign, each with an
  // optional minus sign directly in front. An integer is held as 64 bits here; narrowing is left
  // to whoever consumes the value.
  void Number(TObjectTextValue& v) {
    std::size_t start = FPos;
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      ++FPos;
    }
    if (Peek() == '$') {
      ++FPos;
      uint64_t n = 0;
      int digits = 0;
      while (HexDigit(Peek()) >= 0) {
        // Sixteen digits fill 64 bits exactly, so n cannot overflow. $FFFFFFFF is 4294967295, not
        // -1; it takes all sixteen digits as F to give -1.
        if (++digits > 16) Error("number out of range");
        n = n * 16 + static_cast<uint64_t>(HexDigit(Peek()));
        ++FPos;
      }
      if (digits == 0) Error("a hexadecimal number expected");
      v.Kind = TObjectTextValue::vaInteger;
      v.Integer = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
      CheckNumberEnd();
      return;
    }
    if (!std::isdigit(static_cast<unsigned char>(Peek()))) Error("a number expected");
    while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
    bool isFloat = false;
    // A dot without a digit after it is left in place, and CheckNumberEnd then rejects text such
    // as "5.".
    if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
      isFloat = true;
      ++FPos;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
    }
    // The exponent needs at least one digit, looked for past an optional sign, before anything is
    // consumed. "1e" therefore stays an integer followed by a letter and is reported as malformed.
    if ((Peek() == 'e' || Peek() == 'E') &&
        (std::isdigit(static_cast<unsigned char>(Peek(1))) ||
         ((Peek(1) == '-' || Peek(1) == '+') && std::isdigit(static_cast<unsigned char>(Peek(2)))))) {
      isFloat = true;
      // Steps over the letter and the character after it: in 1e5 that is the digit itself, in 1e-5
      // the sign, with the digit left to the loop below.
      FPos += 2;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
    }
    // Cut out before a kind letter is skipped, so that letter does not reach the conversion. 1.5s
    // yields 1.5, and which letter stood there is not recorded.
    std::string text(FText.substr(start, FPos - start));
    if (isFloat) {
      // the kind letters of single, currency and date values
      if (Peek() == 's' || Peek() == 'c' || Peek() == 'd') ++FPos;
      v.Kind = TObjectTextValue::vaFloat;
      v.Float = std::strtold(text.c_str(), nullptr);
    } else {
      // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
      // otherwise be taken for a failure of this number.
      errno = 0;
      long long n = std::strtoll(text.c_str(), nullptr, 10);
      if (errno == ERANGE) Error("number out of range");
      v.Kind = TObjectTextValue::vaInteger;
      v.Integer = n;
    }
    CheckNumberEnd();
  }

  // Catches what the number scan left behind, such as the letters in 12ab or the second dot in
  // 1.2.3, instead of letting it start the next token.
  void CheckNumberEnd() {
    if (IdentChar(Peek()) || Peek() == '.') Error("malformed number");
  }

  // Adjacent 'quoted' and #code parts of one string.
  AnsiString StringParts() {
    AnsiString r;
    for (;;) {
      char c = Peek();
      if (c == '\'') {
        ++FPos;
        std::size_t start = FPos;
        std::string piece;
        for (;;) {
          if (AtEnd() || Peek() == '\n' || Peek() == '\r') Error("unterminated string");
          if (Peek() == '\'') {
            if (Peek(1) == '\'') {
              // A doubled quote stands for one. In 'It''s' the part up to and including the first
              // of the pair, It', is added, both are skipped, and s follows as a new stretch.
              piece.append(FText.substr(start, FPos - start + 1));
              FPos += 2;
              start = FPos;
              continue;
            }
            piece.append(FText.substr(start, FPos - start));
            ++FPos;
            break;
          }
          ++FPos;
        }
        // Converted only once the quoted part is complete, because a character of several bytes
        // must be decoded as a whole.
        r += Utf8Piece(piece);
      } else if (c == '#') {
        ++FPos;
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) Error("a character code expected after #");
        uint32_t code = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
          code = code * 10 + static_cast<uint32_t>(Peek() - '0');
          // Checked after each digit, which also keeps the 32-bit sum from overflowing: the
          // largest accepted code times ten plus nine is 11141119.
          if (code > 0x10FFFF) Error("character code out of range");
          ++FPos;
        }
        // The number is a Unicode code point and not a code page byte: #1040 is U+0410 and becomes
        // byte 0xC0.
        r.push_back(CodeToAnsi(code));
      } else {
        return r;
      }
    }
  }

  // Strings are held in code page 1251, so a character without a place there raises instead of
  // being replaced by a substitute.
  char CodeToAnsi(uint32_t code) const {
    int b = UnicodeToCp1251(static_cast<char32_t>(code));
    if (b < 0) Error(Format("character U+%x has no code page 1251 form", static_cast<unsigned>(code)));
    return static_cast<char>(b);
  }

  // Decodes UTF-8 and re-encodes each character as one byte. The lead byte gives the top bits and
  // the number of bytes to follow, each adding six bits. For D0 90: 0x10 shifted by six is 0x400,
  // plus 0x10 gives U+0410.
  AnsiString Utf8Piece(const std::string& s) const {
    AnsiString r;
    std::size_t i = 0;
    while (i < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      uint32_t cp;
      int extra;
      if (b < 0x80) {
        cp = b;
        extra = 0;
      } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        extra = 1;
      } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        extra = 2;
      } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        extra = 3;
      } else {
        Error("invalid UTF-8 in a string");
      }
      // Tested before the following bytes are read, so a sequence cut short by the closing quote
      // raises and does not read past the piece.
      if (i + static_cast<std::size_t>(extra) >= s.size()) Error("invalid UTF-8 in a string");
      for (int k = 1; k <= extra; ++k) {
        unsigned char cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((cb & 0xC0) != 0x80) Error("invalid UTF-8 in a string");
        cp = (cp << 6) | (cb & 0x3F);
      }
      i += static_cast<std::size_t>(extra) + 1;
      r.push_back(CodeToAnsi(cp));
    }
    return r;
  }

  std::string_view FText;
  std::size_t FPos = 0;
  int FLine = 1;
  int FDepth = 0;
};

}  // namespace

TObjectText ParseObjectText(std::string_view utf8) {
  // A UTF-8 byte order mark is neither a blank nor the start of a name, so the parser would reject
  // it.
  if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  return TParser(utf8).ParseRoot();
}

// ---------------------------------------------------------------------------------------------
// Integer constants by type.

namespace {

// Converters from constant names to numbers, keyed by upper-cased type name. Colours and font
// charsets are present from the first use; other types join through RegisterIntegerConsts.
std::map<AnsiString, TIdentToInt>& IntegerConsts() {
  static std::map<AnsiString, TIdentToInt> consts{
      {UpperCase(TypeInfo_TColor()->Name), [](const AnsiString& ident, int64_t& value) {
         TColor c;
         if (!IdentToColor(ident, c)) return false;
         // Widening keeps the sign, so a system colour such as clBtnFace ($FF00000F) arrives as
         // -16777201.
         value = c;
         return true;
       }},
      {UpperCase(TypeInfo_TFontCharset()->Name), [](const AnsiString& ident, int64_t& value) {
         TFontCharset c;
         if (!IdentToCharset(ident, c)) return false;
         value = c;
         return true;
       }}};
  return consts;
}

}  // namespace

// Types are matched by name, so a second registration under the same name replaces the first,
// built-in ones included.
void RegisterIntegerConsts(const TTypeInfo* type, TIdentToInt identToInt) {
  IntegerConsts()[UpperCase(type->Name)] = std::move(identToInt);
}

// False covers both a type without a converter and a name the converter does not know; the loader
// reports either as an invalid value.
bool IdentToIntOf(const TTypeInfo* type, const AnsiString& ident, int64_t& value) {
  auto& consts = IntegerConsts();
  auto it = consts.find(UpperCase(type->Name));
  return it != consts.end() && it->second(ident, value);
}

// ---------------------------------------------------------------------------------------------
// Loading.

namespace {

using V = TObjectTextValue;

[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }

// Finds the defined property of one name among those an object declares.
class TDefinedFinder : public TFiler {
public:
  TDefinedFinder(const AnsiString& name, const TObjectTextValue& value) : FName(name), FValue(value) {}
  void DefineProperty(const AnsiString& name, const std::function<void(TReader&)>& read) override {
    if (FFound || !SameText(name, FName)) return;
    // Set before the callback runs, so the first matching declaration wins and a later one of the
    // same name is ignored.
    FFound = true;
    TReader reader(FValue);
    read(reader);
  }
  void DefineBinaryProperty(const AnsiString& name, const std::function<void(TStream&)>& read) override {
    if (FFound || !SameText(name, FName)) return;
    FFound = true;
    if (FValue.Kind != V::vaBinary) InvalidValue();
    TMemoryStream stream;
    // An empty {} still calls the reader, with an empty stream. The write is skipped because
    // data() of an empty vector may be null.
    if (!FValue.Binary.empty()) stream.WriteBuffer(FValue.Binary.data(), static_cast<int64_t>(FValue.Binary.size()));
    stream.SetPosition(0);
    read(stream);
  }
  bool Found() const { return FFound; }

private:
  AnsiString FName;
  const TObjectTextValue& FValue;
  bool FFound = false;
};

// Loads one text into one root and is used once, since the lists of read components and pending
// references are not cleared. The components it makes are all created with the root, however deep
// they are nested, so a lookup by name on the root can find them.
class TLoader {
public:
  explicit TLoader(TComponent* root) : FRoot(root) {}

  void Load(const TObjectText& text) {
    FRoot->SetLoading(true);
    try {
      // A resource without a name, or with the name the root already has, leaves the root's name
      // alone.
      if (!text.Name.empty() && !SameText(text.Name, FRoot->Name())) FRoot->SetName(UniqueRootName(text.Name));
      ReadBody(FRoot, text);
      // Has to follow the whole body, as a property may name a component declared further down.
      ResolveReferences();
    } catch (...) {
      // A failed load clears the loading flags and passes the exception on. Components already
      // read are not deleted here.
      for (TComponent* c : FRead) c->SetLoading(false);
      FRoot->SetLoading(false);
      throw;
    }
    // Added last so that Loaded runs on the children in reading order and on the root after them.
    // While one component's Loaded runs, those after it still carry the loading flag.
    FRead.push_back(FRoot);
    for (TComponent* c : FRead) {
      c->Loaded();
      c->SetLoading(false);
    }
  }

private:
  struct TReference {
    TComponent* Component;
    TObject* Instance;
    const TPropInfo* Prop;
    AnsiString Path;
    AnsiString Target;
  };

  // Keeps the root's name unique within its owner: if Form1 is taken, Form1_1 is tried, then
  // Form1_2. Finding the root itself under the candidate is no clash.
  AnsiString UniqueRootName(const AnsiString& name) const {
    TComponent* owner = FRoot->Owner();
    if (!owner) return name;
    AnsiString candidate = name;
    for (int i = 1; owner->FindComponent(candidate) && owner->FindComponent(candidate) != FRoot; ++i)
      candidate = Format("%s_%d", name, i);
    return candidate;
  }

  static AnsiString DisplayName(TComponent* c) { return c->Name().empty() ? c->ClassName() : c->Name(); }

  // An object's own properties are applied before its children exist, whatever their order in the
  // text.
  void ReadBody(TComponent* component, const TObjectText& text) {
    for (const TObjectTextProperty& p : text.Properties) ReadProperty(component, p);
    for (const TObjectText& child : text.Children) ReadChild(component, child);
  }

  void ReadChild(TComponent* parent, const TObjectText& text) {
    TComponent* child = nullptr;
    if (text.Inherited) {
      // Looked up by name in the root, so it must have been created by an earlier load or earlier
      // in this text. Its class in the text is not compared, and it keeps the parent it has.
      child = FRoot->FindComponent(text.Name);
      if (!child)
        throw EReadError(Format("Line %d: a component named %s is not inherited", text.Line, text.Name));
      child->SetLoading(true);
    } else {
      child = Create(text);
    }
    FRead.push_back(child);
    // The parent is set before the child's body is read, so the child's property setters already
    // run with it in place.
    if (!text.Inherited) child->SetParentComponent(parent);
    ReadBody(child, text);
  }

  TComponent* Create(const TObjectText& text) {
    TComponentFactory factory;
    // Fields of the root's class are searched first, by class name and not by field name, so a
    // class used by such a field needs no registration. Otherwise the class must be known to
    // FindClass.
    for (const TFieldInfo* f : GetFieldList(FRoot->ClassInfo()))
      if (f->Factory && SameText(f->FieldClass->Name, text.ClassName)) {
        factory = f->Factory;
        break;
      }
    TComponent* c = nullptr;
    if (factory) {
      c = factory(FRoot);
      try {
        c->AfterConstruction();
      } catch (...) {
        delete c;
        throw;
      }
    } else {
      c = CreateRegisteredComponent(FindClass(text.ClassName), FRoot);
    }
    // Comes before naming, so that SetName and the later property writes run with the loading flag
    // set.
    c->SetLoading(true);
    try {
      if (!text.Name.empty()) c->SetName(text.Name);
    } catch (const Exception& e) {
      // The component is not in FRead yet, so nothing else here would clean it up after a refused
      // name. The error is raised again with the line of the object.
      delete c;
      throw EReadError(Format("Line %d: %s", text.Line, e.Message()));
    }
    return c;
  }

  void ReadProperty(TComponent* component, const TObjectTextProperty& p) {
    try {
      TObject* instance = component;
      AnsiString rest = p.Name;
      // Walks all but the last part of a dotted name. For Font.Color it fetches the object held by
      // Font and leaves Color to be looked up on it. A part that is no readable object property,
      // or holds null, raises.
      for (std::size_t dot; (dot = rest.find('.')) != std::string::npos;) {
        AnsiString head = rest.substr(0, dot);
        const TPropInfo* prop = GetPropInfo(instance, head);
        if (!prop) throw EReadError(Format("Property %s does not exist", head));
        if (prop->Kind() != tkClass || !prop->HasReader()) InvalidValue();
        TObject* owned = GetObjectProp(instance, prop->Name);
        if (!owned) throw EReadError(Format("Property %s holds no object", head));
        instance = owned;
        rest = rest.substr(dot + 1);
      }
      if (const TPropInfo* prop = GetPropInfo(instance, rest)) {
        Apply(component, instance, prop, p);
        return;
      }
      // Published properties take precedence; a name that is not published is offered to the
      // object's DefineProperties. The check is on the object reached by the path, so defined
      // properties of a nested object work too.
      if (auto* persistent = dynamic_cast<TPersistent*>(instance)) {
        TDefinedFinder finder(rest, p.Value);
        persistent->DefineProperties(finder);
        if (finder.Found()) return;
      }
      throw EReadError(Format("Property %s does not exist", rest));
    } catch (const Exception& e) {
      // Setters and defined readers may raise exceptions of other kinds; those derived from
      // Exception leave here as EReadError naming the component and the full dotted path.
      throw EReadError(Format("Error reading %s.%s: %s", DisplayName(component), p.Name, e.Message()));
    }
  }

  static void CheckWritable(const TPropInfo* prop) {
    if (!prop->HasWriter()) throw EReadError(Format("Property %s is read-only", prop->Name));
  }

  // The property's type decides which kinds of value are accepted, and a mismatch raises before
  // the property is written. component serves error messages for delayed references, while
  // instance is the object that gets written.
  void Apply(TComponent* component, TObject* instance, const TPropInfo* prop, const TObjectTextProperty& p) {
    const V& v = p.Value;
    const TTypeInfo* t = prop->PropType;
    switch (t->Kind) {
      case tkInteger:
      case tkInt64: {
        CheckWritable(prop);
        int64_t n = 0;
        if (v.Kind == V::vaInteger) n = v.Integer;
        else if (v.Kind == V::vaIdent && IdentToIntOf(t, v.Text, n)) {
        } else InvalidValue();
        SetOrdProp(instance, prop, n);
        return;
      }
      case tkChar:
      case tkWChar: {
        CheckWritable(prop);
        int64_t n = 0;
        if (v.Kind == V::vaInteger) n = v.Integer;
        else if (v.Kind == V::vaString && v.Text.size() == 1) {
          unsigned char b = static_cast<unsigned char>(v.Text[0]);
          n = t->Kind == tkChar ? b : static_cast<int64_t>(Cp1251ToUnicode(b));
        } else InvalidValue();
        SetOrdProp(instance, prop, n);
        return;
      }
      case tkEnumeration: {
        CheckWritable(prop);
        if (v.Kind != V::vaIdent) InvalidValue();
        int e = GetEnumValue(t, v.Text);
        if (e < 0) InvalidValue();
        SetOrdProp(instance, prop, e);
        return;
      }
      case tkSet: {
        CheckWritable(prop);
        if (v.Kind != V::vaSet) InvalidValue();
        uint64_t bits = 0;
        for (const AnsiString& m : v.Members) {
          int e = GetEnumValue(t, m);
          // Element ordinals become bit positions in a 64-bit mask, hence the limit of 63. Members
          // with ordinals 0 and 2 give 1 + 4 = 5, and naming a member twice changes nothing.
          if (e < 0 || e >= 64) throw EReadError(Format("Invalid property element: %s", m));
          bits |= uint64_t(1) << e;
        }
        SetOrdProp(instance, prop, static_cast<int64_t>(bits));
        return;
      }
      case tkFloat:
        CheckWritable(prop);
        if (v.Kind == V::vaInteger) SetFloatProp(instance, prop->Name, static_cast<Extended>(v.Integer));
        else if (v.Kind == V::vaFloat) SetFloatProp(instance, prop->Name, v.Float);
        else InvalidValue();
        return;
      case tkString:
      case tkLString:
      case tkWString:
        CheckWritable(prop);
        if (v.Kind != V::vaString) InvalidValue();
        SetStrProp(instance, prop->Name, v.Text);
        return;
      case tkVariant:
        CheckWritable(prop);
        SetVariantProp(instance, prop->Name, ToVariant(v));
        return;
      case tkDynArray: {
        CheckWritable(prop);
        if (v.Kind != V::vaList) InvalidValue();
        std::vector<Variant> items;
        // Items are converted one by one, and a list, set or binary item raises, so arrays of
        // arrays cannot be written this way.
        for (const V& item : v.Items) items.push_back(ToVariant(item));
        SetPropValue(instance, prop, Variant::Array(std::move(items)));
        return;
      }
      case tkClass:
        CheckWritable(prop);
        // Clearing needs no lookup and is done at once. A name is queued for ResolveReferences, so
        // until then the property keeps its earlier value.
        if (v.Kind == V::vaNil) SetObjectProp(instance, prop->Name, nullptr);
        else if (v.Kind == V::vaIdent) FReferences.push_back({component, instance, prop, p.Name, v.Text});
        else InvalidValue();
        return;
      case tkMethod:
        CheckWritable(prop);
        // Handlers belong to the root, so the name is passed with FRoot and not with the component
        // that raises the event.
        if (v.Kind == V::vaNil) SetMethodProp(instance, prop->Name, FRoot, AnsiString());
        else if (v.Kind == V::vaIdent) SetMethodProp(instance, prop->Name, FRoot, v.Text);
        else InvalidValue();
        return;
      default:
        throw EReadError(Format("Invalid property type: %s", t->Name));
    }
  }

  static Variant ToVariant(const V& v) {
    switch (v.Kind) {
      case V::vaInteger:
        // The narrower variant type is used when the number fits: 5 becomes a 32-bit variant,
        // 3000000000 a 64-bit one.
        if (v.Integer >= INT32_MIN && v.Integer <= INT32_MAX) return Variant(static_cast<int32_t>(v.Integer));
        return Variant(v.Integer);
      case V::vaFloat: return Variant(static_cast<double>(v.Float));
      case V::vaString: return Variant(v.Text);
      case V::vaNil: return Variant();
      case V::vaIdent:
        if (SameText(v.Text, "True")) return Variant(true);
        if (SameText(v.Text, "False")) return Variant(false);
        if (SameText(v.Text, "Null")) return Variant::Null();
        if (SameText(v.Text, "Unassigned")) return Variant();
        InvalidValue();
      default: InvalidValue();
    }
  }

  // Accepts Edit1 or Form1.Edit1, where the prefix must be the root's current name; a prefix
  // naming another form gives null. The root's own name yields the root itself.
  TComponent* FindReference(const AnsiString& name) const {
    AnsiString local = name;
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
      if (!SameText(name.substr(0, dot), FRoot->Name())) return nullptr;
      local = name.substr(dot + 1);
    }
    if (SameText(local, FRoot->Name())) return FRoot;
    return FRoot->FindComponent(local);
  }

  // Runs after all objects exist. Each entry carries its component and original path, so a missing
  // target is reported like an error found during reading.
  void ResolveReferences() {
    for (const TReference& r : FReferences) {
      try {
        TComponent* target = FindReference(r.Target);
        if (!target) throw EReadError(Format("Component %s not found", r.Target));
        SetObjectProp(r.Instance, r.Prop->Name, target);
      } catch (const Exception& e) {
        throw EReadError(Format("Error reading %s.%s: %s", DisplayName(r.Component), r.Path, e.Message()));
      }
    }
  }

  TComponent* FRoot;
  std::vector<TComponent*> FRead;  // children in reading order
  std::vector<TReference> FReferences;
};

}  // namespace

void LoadComponent(TComponent* root, const TObjectText& text) { TLoader(root).Load(text); }

void LoadComponentFromText(TComponent* root, std::string_view utf8) { LoadComponent(root, ParseObjectText(utf8)); }

// False means that no such resource is registered; a resource that exists but cannot be parsed or
// loaded raises instead. The text is parsed straight from the registered bytes.
bool ReadComponentRes(const AnsiString& resName, TComponent* instance) {
  const TResourceData* r = FindResourceData(resName, TResourceType::RCData);
  if (!r) return false;
  LoadComponentFromText(instance, std::string_view(reinterpret_cast<const char*>(r->Data), r->Size));
  return true;
}

bool InitInheritedComponent(TComponent* instance, const TClassInfo* rootAncestor) {
  std::vector<const TClassInfo*> chain;
  // Collects the classes from the instance's own upwards, stopping before rootAncestor, or at the
  // top of the hierarchy if it is not met.
  for (const TClassInfo* c = instance->ClassInfo(); c && c != rootAncestor; c = c->Parent) chain.push_back(c);
  bool any = false;
  // Goes from the oldest ancestor down, since "inherited" entries of a descendant refer to
  // components that the ancestor's resource creates. Classes without a resource are passed over.
  // Each resource is a load of its own, so the instance's Loaded runs once for each one found.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (ReadComponentRes(UpperCase((*it)->Name), instance)) any = true;
  return any;
}
