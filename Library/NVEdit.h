// The value edit: an edit control that keeps a typed value beside its text and refuses to let
// the focus go while the text does not convert.
#pragma once

#include "Controls.h"
#include "Graphics.h"
#include "StdCtrls.h"
#include "TypInfo.h"
#include "Variants.h"

#include <cstdint>

// The kind of value an edit holds; one byte.
VCL_ENUM(TEditDataType, etUnknown, etString, etInteger, etInt64, etFloat, etBoolean, etDate, etTime,
         etDateTime, etVariant)

// AValue arrives holding the edit's current value and leaves holding the converted one.
VCL_EVENT_TYPE(TNVEditConvertEvent, void(TObject* Sender, const AnsiString& AText, Variant& AValue))
VCL_EVENT_TYPE(TNVValueChangedEvent, void(TObject* Sender, Variant OldValue, Variant NewValue))

class TNVCustomEdit : public TCustomEdit {
  RTL_CLASS_INFO(TNVCustomEdit, TCustomEdit)
  VCL_MESSAGE_MAP()
public:
  explicit TNVCustomEdit(TComponent* owner);

  const Variant& Value() const { return FValue; }
  // Stores the value, shows it as text by EditDataType and ends with WriteValue. Fires no event.
  void SetValue(Variant Value);

  TEditDataType EditDataType() const { return FEditDataType; }
  void SetEditDataType(TEditDataType v) { FEditDataType = v; }
  const AnsiString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const AnsiString& v) { FDisplayFormat = v; }
  bool EnterAsTab() const { return FEnterAsTab; }
  void SetEnterAsTab(bool v) { FEnterAsTab = v; }
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor v) { FFocusColor = v; }
  bool Required() const { return FRequired; }
  void SetRequired(bool v) { FRequired = v; }
  const TNVEditConvertEvent& OnConvert() const { return FOnConvert; }
  void SetOnConvert(TNVEditConvertEvent v) { FOnConvert = std::move(v); }
  const TNVValueChangedEvent& OnValueChanged() const { return FOnValueChanged; }
  void SetOnValueChanged(TNVValueChangedEvent v) { FOnValueChanged = std::move(v); }

  // The edit's own operations, in this order; descendants override them.
  // The last step of SetValue; nothing here.
  virtual void WriteValue();
  // Converts the current text into Value, through OnConvert when assigned, else ConvertText.
  virtual void UpdateValue();
  // Fires OnValueChanged with the value from before the exit and the current one.
  virtual void ValueChanged();
  // Text to value by EditDataType; the emptiness and Required test reads the control's own text.
  virtual void ConvertText(const AnsiString& AText, Variant& AValue);

  // The platform's hooks; each runs the platform's step (and its event) first.
  void Loaded() override;
  void DoEnter() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void Click() override;

protected:
  // The text read by the current value's type; a text that the type can't take becomes a String.
  static void ConvertByValueType(Variant& AValue, const AnsiString& AText);

  // Replaces the platform's exit handling: converts, and takes the focus back when that fails.
  void CMExit(TMessage& message);

  Variant FValue;
  Variant FOldValue;
  TNVEditConvertEvent FOnConvert;
  TNVValueChangedEvent FOnValueChanged;
  TEditDataType FEditDataType;
  TColor FFocusColor;
  TColor FNormalColor;
  bool FRequired;
  AnsiString FEnterText;
  AnsiString FDisplayFormat;
  bool FEnterAsTab;

private:
  AnsiString ValueAsText(const Variant& value) const;
};
