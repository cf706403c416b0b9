#include "Resources.h"

// ---------------------------------------------------------------------------------------------
// Reading values of defined properties.

TReader::TReader(const TObjectTextValue& value) : FValue(value) {}

const TObjectTextValue& TReader::Current() const {
  if (FInList) {
    if (FIndex >= FValue.Items.size()) throw EReadError(Format("Line %d: end of list reached", FValue.Line));
    return FValue.Items[FIndex];
  }
  return FValue;
}

void TReader::ReadListBegin() {
  if (FInList || FDone || FValue.Kind != TObjectTextValue::vaList)
    throw EReadError(Format("Line %d: a list ( ... ) expected", FValue.Line));
  FInList = true;
  FIndex = 0;
}

bool TReader::EndOfList() const { return FInList && FIndex >= FValue.Items.size(); }

void TReader::ReadListEnd() {
  if (!EndOfList()) throw EReadError(Format("Line %d: end of list expected", FValue.Line));
  FInList = false;
  FDone = true;
}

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
  const TObjectTextValue& v = Current();
  int64_t i = ReadInt64();
  if (i < INT32_MIN || i > INT32_MAX) throw EReadError(Format("Line %d: integer out of range", v.Line));
  return static_cast<int32_t>(i);
}

Extended TReader::ReadFloat() {
  const TObjectTextValue& v = Current();
  if (v.Kind == TObjectTextValue::vaInteger) return static_cast<Extended>(ReadInt64());
  return Next(TObjectTextValue::vaFloat, "a number").Float;
}

AnsiString TReader::ReadIdent() { return Next(TObjectTextValue::vaIdent, "an identifier").Text; }

bool TReader::ReadBoolean() {
  const TObjectTextValue& v = Current();
  AnsiString id = ReadIdent();
  if (SameText(id, "True")) return true;
  if (SameText(id, "False")) return false;
  throw EReadError(Format("Line %d: True or False expected", v.Line));
}
