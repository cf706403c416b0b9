/*
 * Moves a value between its typed form and its text. Leaving the control converts the text into
 * FValue and reports a change if the text differs from that at entry; SetValue goes the other way,
 * through ValueAsText, and ends in WriteValue. FEditDataType picks the conversion in both
 * directions, while FEnterText and FOldValue keep what the change report needs.
 */
#include "NVEdit.h"

#include "Conversions.h"
#include "Forms.h"
#include "NVCalc.h"
#include "NVRound.h"

#include <cmath>
#include <limits>

namespace {

const char* const SCannotConvertUnknownText = "Cannot convert string to etUnknown. EditDataType not specified.";
const char* const SCannotConvertUnknownValue = "Cannot convert etUnknown to string. EditDataType not specified.";
const char* const SFloatOverflow = "Floating point overflow";

AnsiString SValueRequired() {
  static const AnsiString text = "Въведете стойност за полето!"_cp;
  return text;
}

constexpr WORD VK_A = 0x41;

// The calculator works in 80 bits; the value keeps a Double, as the floating-point unit stores it.
double ExtendedToDouble(Extended x) {
  // Infinities and NaN pass through; a finite value beyond the double range, such as 1e400,
  // raises.
  if (std::isfinite(x) && std::fabs(x) > static_cast<Extended>(std::numeric_limits<double>::max()))
    throw EOverflow(SFloatOverflow);
  return static_cast<double>(x);
}

}  // namespace

VCL_BEGIN_MESSAGE_MAP(TNVCustomEdit)
VCL_MESSAGE(CM_EXIT, CMExit)
VCL_END_MESSAGE_MAP(TNVCustomEdit)

TNVCustomEdit::TNVCustomEdit(TComponent* owner)
    : TCustomEdit(owner),
      FEditDataType(etUnknown),
      FFocusColor(clInfoBk),
      FNormalColor(0),
      FRequired(false),
      FEnterAsTab(true) {
  // Stored directly: the text stays empty and nothing is written.
  FValue = Variant::Null();
  FNormalColor = Color();
}

void TNVCustomEdit::Loaded() {
  TCustomEdit::Loaded();
  // Loading a form can set Color after the constructor has read it, so the colour to restore on
  // exit is read again.
  FNormalColor = Color();
}

void TNVCustomEdit::WriteValue() {}

void TNVCustomEdit::UpdateValue() {
  // The copy keeps FValue whole when a conversion throws, and hands the converter the current
  // value, whose type etVariant goes by.
  Variant work = FValue;
  if (FOnConvert) FOnConvert(this, Text(), work);
  else ConvertText(Text(), work);
  FValue = work;
}

void TNVCustomEdit::ValueChanged() {
  if (FOnValueChanged) FOnValueChanged(this, FOldValue, FValue);
}

// Entering: taken after OnEnter, so a handler's change of the text counts as the text at entry.
void TNVCustomEdit::DoEnter() {
  TCustomEdit::DoEnter();
  FEnterText = Text();
  SetColor(FFocusColor);
}

void TNVCustomEdit::CMExit(TMessage&) {
  try {
    // Must come before UpdateValue, which overwrites FValue.
    FOldValue = FValue;
    UpdateValue();
    SetColor(FNormalColor);
    // Texts are compared, not values: retyping 05 as 5 in an etInteger edit counts as a change.
    // ValueChanged runs inside the try, so an error from it also brings the focus back and skips
    // DoExit.
    if (Text() != FEnterText) ValueChanged();
    DoExit();
  } catch (...) {
    SelectAll();
    SetFocus();
    throw;
  }
}

void TNVCustomEdit::KeyDown(WORD& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  if (key == VK_RETURN && (shift == TShiftState{} || shift == TShiftState{ssShift}) && FEnterAsTab) {
    // Without a form there is nowhere to move to; the key is left to the platform.
    if (TCustomForm* form = GetParentForm(this)) {
      form->SelectNext(this, shift.Empty(), true);
      key = 0;
    }
  }
  if (key == VK_A && shift == TShiftState{ssCtrl}) {
    SelectAll();
    key = 0;
  }
}

// Ctrl+A types character 1 and Enter character 13; the edit control gets neither.
void TNVCustomEdit::KeyPress(char& key) {
  TCustomEdit::KeyPress(key);
  if (key == 1 || key == 13) key = 0;
}

void TNVCustomEdit::Click() {
  TCustomEdit::Click();
  SelectAll();
}

void TNVCustomEdit::ConvertText(const AnsiString& AText, Variant& AValue) {
  if (Trim(Text()).empty()) {
    AValue = Variant::Null();
    if (FRequired) throw Exception(SValueRequired());
    return;
  }
  switch (FEditDataType) {
    case etUnknown: throw EConvertError(SCannotConvertUnknownText);
    case etString: AValue = Variant(AText); break;
    case etInteger: AValue = Variant(StrToInt(AText)); break;
    case etInt64: {
      // Read as Currency, so the input range is that of Currency, and rounded half away from zero.
      AValue = Variant(AText);
      // Count is in ten-thousandths: 2.5 arrives as 25000, RND makes it 30000 and the division
      // gives 3; -2.5 gives -3.
      Currency rounded = RND(1, rmNearest, AValue.AsCurrency());
      AValue = Variant(static_cast<int64_t>(rounded.Count / 10000));
      break;
    }
    // The text goes to the calculator, so this case can load its library and raise ECalcError;
    // etVariant reads plain numbers without it.
    case etFloat: AValue = Variant(ExtendedToDouble(CalcExpr(AText))); break;
    case etBoolean: AValue = Variant(StrToBool(AText)); break;
    case etDate: AValue = Variant::FromDate(StrToDate(AText)); break;
    case etTime: AValue = Variant::FromDate(StrToTime(AText)); break;
    case etDateTime: AValue = Variant::FromDate(StrToDateTime(AText)); break;
    case etVariant: ConvertByValueType(AValue, AText); break;
  }
}

void TNVCustomEdit::ConvertByValueType(Variant& AValue, const AnsiString& AText) {
  // Whatever fails in here, the value becomes the text.
  auto floatOf = [&] {
    double d;
    if (!TryStrToFloat(AText, d)) throw EConvertError(Format("'%s' is not a valid floating point value", AText));
    return Variant(d);
  };
  auto textToNumber = [&] {
    int32_t i;
    // The integer reading goes first: 12 becomes an int32, while 12.5 or 3000000000 becomes a
    // double.
    if (TryStrToInt(AText, i)) AValue = Variant(i);
    else AValue = floatOf();
  };
  try {
    // The type already held decides. Once a text has failed and been kept as a string, later texts
    // stay strings, until clearing the edit makes the value Null and numbers are tried again.
    switch (AValue.VarType()) {
      case varEmpty:
      case varNull:
      case varUnknown: textToNumber(); break;
      case varSmallint:
      case varInteger:
      case varShortInt:
      case varByte:
      case varWord:
      case varLongWord:
      case varInt64: AValue = Variant(StrToInt(AText)); break;
      case varSingle:
      case varDouble:
      case varCurrency: AValue = floatOf(); break;
      case varDate: AValue = Variant::FromDate(StrToDate(AText)); break;
      case varBoolean: AValue = Variant(StrToBool(AText)); break;
      default: AValue = Variant(AText); break;
    }
  } catch (...) {
    AValue = Variant(AText);
  }
}

AnsiString TNVCustomEdit::ValueAsText(const Variant& value) const {
  const AnsiString& pattern = FDisplayFormat;
  // SetValue has turned Null into an empty text before calling here. The pattern is a number or a
  // date format depending on the kind; strings, booleans and variants ignore it.
  bool plain = pattern.empty();
  switch (FEditDataType) {
    case etUnknown: throw EConvertError(SCannotConvertUnknownValue);
    case etString: return VarToStr(value);
    case etInteger:
      if (plain) return IntToStr(value.AsInteger());
      return FormatFloat(pattern, NullToInt(value, 0));
    case etInt64:
      if (plain) return IntToStr(NullToInt64(value, 0));
      return FormatFloat(pattern, static_cast<Extended>(NullToInt64(value, 0)));
    case etFloat:
      if (plain) return FloatToStr(value.AsExtended());
      return FormatFloat(pattern, NullToFloat(value, 0));
    case etBoolean: return BoolToStr(value.AsBoolean(), true);
    case etDate:
      if (plain) return DateToStr(value.AsDouble());
      return FormatDateTime(pattern, VarToDateTime(value));
    case etTime:
      if (plain) return TimeToStr(value.AsDouble());
      return FormatDateTime(pattern, VarToDateTime(value));
    case etDateTime:
      if (plain) return DateTimeToStr(value.AsDouble());
      return FormatDateTime(pattern, VarToDateTime(value));
    case etVariant: return VarToStr(value);
  }
  throw EConvertError(SCannotConvertUnknownValue);
}

void TNVCustomEdit::SetValue(Variant Value) {
  FValue = Value;
  // Tested before the text changes. If nothing was typed since entry, FEnterText follows the new
  // text and leaving reports no change; otherwise it stays, and the exit still compares with the
  // text at entry.
  bool unedited = FEnterText == Text();
  // A failure leaves the new value stored and the text as it was.
  AnsiString text = Value.IsNull() ? AnsiString() : ValueAsText(Value);
  SetText(text);
  if (unedited) FEnterText = Text();
  WriteValue();
}
