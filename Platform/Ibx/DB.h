// The data-access layer's parameters and fields, as the database components use them.
#pragma once

#include "Classes.h"
#include "Streams.h"

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

class EDatabaseError : public Exception {
  RTL_CLASS_INFO(EDatabaseError, Exception)
public:
  using Exception::Exception;
};

// Field and parameter kinds, in the platform's order.
enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
};

using TBlobData = std::vector<uint8_t>;

// One statement parameter: a name, a kind and a value (Null until one is set).
class TParam : public TPersistent {
  RTL_CLASS_INFO(TParam, TPersistent)
public:
  explicit TParam(const AnsiString& name) : FName(name) {}

  const AnsiString& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType t) { FDataType = t; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
  void Clear() { FValue = std::monostate(); }

  // Text: the cp1251 bytes as they stand.
  AnsiString AsString() const;
  void SetAsString(const AnsiString& v);
  // A signed 32-bit integer; a text value is converted ("'x' is not a valid integer value").
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t v);

  // The stream's whole content, from its first byte to its last, held once in memory; a file's
  // bytes may still be coming in when this returns (TStreamContent).
  // `blobType` is ftBlob, ftMemo or ftGraphic.
  void LoadFromStream(TStream* stream, TFieldType blobType);
  void SetBlobData(TBlobData data, TFieldType blobType = ftBlob);
  bool IsBlob() const { return std::holds_alternative<std::shared_ptr<const TStreamContent>>(FValue); }
  // The blob's bytes (empty for another kind), once they are all in; shared, never copied.
  std::span<const uint8_t> BlobData() const;
  // The blob's content as it comes in, for a writer that sends it meanwhile; null for another kind.
  const TStreamContent* BlobContent() const;
  int64_t BlobSize() const { return IsBlob() ? BlobContent()->Size() : 0; }

  // Copies kind and value; blob bytes are shared.
  void Assign(const TPersistent* source) override;

private:
  AnsiString FName;
  TFieldType FDataType = ftUnknown;
  std::variant<std::monostate, AnsiString, int64_t, std::shared_ptr<const TStreamContent>> FValue;
};

class TParams : public TPersistent {
  RTL_CLASS_INFO(TParams, TPersistent)
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TParam* Items(int index) const;
  TParam* FindParam(const AnsiString& name) const;  // ignores ASCII letter case
  // Raises EDatabaseError "Parameter 'NAME' not found".
  TParam* ParamByName(const AnsiString& name) const;
  TParam* CreateParam(const AnsiString& name);
  void Clear() { FItems.clear(); }
  // Copies the values of same-named parameters of `source`.
  void AssignValues(const TParams& source);

private:
  std::vector<std::unique_ptr<TParam>> FItems;
};

// One column of a dataset's current row. The dataset owns it and fills its value.
class TField : public TObject {
  RTL_CLASS_INFO(TField, TObject)
public:
  TField(const AnsiString& name, TFieldType type) : FFieldName(name), FDataType(type) {}

  const AnsiString& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
  // Null reads as 0 and as the empty text.
  int32_t AsInteger() const;  // EConvertError when the value is no 32-bit integer
  int64_t AsLargeInt() const;
  AnsiString AsString() const;

  // Set by the dataset for each row: an integer with its decimal scale, a float, or text.
  void SetNull() { FValue = std::monostate(); }
  void SetInteger(int64_t v, int scale) {
    FValue = v;
    FScale = scale;
  }
  void SetFloat(double v) { FValue = v; }
  void SetText(AnsiString v) { FValue = std::move(v); }

private:
  AnsiString FFieldName;
  TFieldType FDataType;
  std::variant<std::monostate, int64_t, double, AnsiString> FValue;
  int FScale = 0;
};
