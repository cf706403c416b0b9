/*
 * Ties the value edit to a published property of FDataObject through run-time type information.
 * Assigning DataProperty finds the property, sets the edit's kind and loads the value by way of
 * CM_REFRESHVALUE. A change by the user is written back in ValueChanged, one made through SetValue
 * in WriteValue, and both then broadcast a refresh, on which the form's bound edits, this one
 * included, read their properties again. FUpdating marks such a load, so it is not taken for a
 * write.
 */
#include "NVObjectEdit.h"

#include "Forms.h"
#include "Menus.h"
#include "NVRefresh.h"

namespace {

const char* const SNoSuchProperty = "Control: %s [Class %s does not define a property named: %s!]";
const char* const SReadOnlyProperty = "Control: %s [Can't set property. DataProperty is a readonly property!]";
const char* const SNullToNonVariant = "Cannot set non-variant property to Null.";

// A form resource names the class.
[[maybe_unused]] const bool Registered = (RegisterClass<TNVObjectEdit>(), true);

}  // namespace

// Indexed by type kind, so the entries must keep that enumeration's order. ValueAsText raises for
// the kinds mapped to etUnknown.
const TEditDataType KindToEditDataType[TypeKindCount] = {
    etUnknown,  // tkUnknown
    etInteger,  // tkInteger
    etString,   // tkChar
    etBoolean,  // tkEnumeration
    etFloat,    // tkFloat
    etString,   // tkString
    etUnknown,  // tkSet
    etUnknown,  // tkClass
    etUnknown,  // tkMethod
    etString,   // tkWChar
    etString,   // tkLString
    etString,   // tkWString
    etVariant,  // tkVariant
    etUnknown,  // tkArray
    etUnknown,  // tkRecord
    etUnknown,  // tkInterface
    etInt64,    // tkInt64
    etUnknown,  // tkDynArray
};

VCL_BEGIN_MESSAGE_MAP(TNVObjectEdit)
VCL_MESSAGE(CM_REFRESHVALUE, CMRefreshValue)
VCL_END_MESSAGE_MAP(TNVObjectEdit)

VCL_PUBLISHED(TNVObjectEdit) {
  using E = TNVObjectEdit;
  // DataObject is not published, so while it is unset a name read from a form resource is stored
  // unchecked. Code then sets the object and assigns DataProperty again to bind.
  Property("DataProperty", &E::DataProperty, &E::SetDataProperty);
  Property("Anchors", &E::Anchors, &E::SetAnchors);
  Property("AutoSelect", &E::AutoSelect, &E::SetAutoSelect);
  Property("AutoSize", &E::AutoSize, &E::SetAutoSize);
  Property("BiDiMode", &E::BiDiMode, &E::SetBiDiMode);
  Property("BorderStyle", &E::BorderStyle, &E::SetBorderStyle, TypeInfo_TBorderStyle());
  Property("CharCase", &E::CharCase, &E::SetCharCase);
  Property("Color", &E::Color, &E::SetColor, TypeInfo_TColor());
  Property("Constraints", &E::Constraints, &E::SetConstraints);
  Property("Ctl3D", &E::Ctl3D, &E::SetCtl3D);
  Property("DisplayFormat", &E::DisplayFormat, &E::SetDisplayFormat);
  Property("DragCursor", &E::DragCursor, &E::SetDragCursor, TypeInfo_TCursor());
  Property("DragKind", &E::DragKind, &E::SetDragKind);
  Property("DragMode", &E::DragMode, &E::SetDragMode);
  Property("Enabled", &E::Enabled, &E::SetEnabled);
  Property("EnterAsTab", &E::EnterAsTab, &E::SetEnterAsTab);
  Property("FocusColor", &E::FocusColor, &E::SetFocusColor, TypeInfo_TColor());
  Property("Font", &E::Font, &E::SetFont);
  Property("HideSelection", &E::HideSelection, &E::SetHideSelection);
  Property("ImeMode", &E::ImeMode, &E::SetImeMode);
  Property("ImeName", &E::ImeName, &E::SetImeName, TypeInfo_TImeName());
  Property("MaxLength", &E::MaxLength, &E::SetMaxLength);
  Property("OEMConvert", &E::OEMConvert, &E::SetOEMConvert);
  Property("ParentBiDiMode", &E::ParentBiDiMode, &E::SetParentBiDiMode);
  Property("ParentColor", &E::ParentColor, &E::SetParentColor);
  Property("ParentCtl3D", &E::ParentCtl3D, &E::SetParentCtl3D);
  Property("ParentFont", &E::ParentFont, &E::SetParentFont);
  Property("ParentShowHint", &E::ParentShowHint, &E::SetParentShowHint);
  Property("PasswordChar", &E::PasswordChar, &E::SetPasswordChar);
  Property("PopupMenu", &E::PopupMenu, &E::SetPopupMenu);
  Property("ReadOnly", &E::ReadOnly, &E::SetReadOnly);
  Property("Required", &E::Required, &E::SetRequired);
  Property("ShowHint", &E::ShowHint, &E::SetShowHint);
  Property("TabOrder", &E::TabOrder, &E::SetTabOrder);
  Property("TabStop", &E::TabStop, &E::SetTabStop);
  // A resource keeps Value, not Text.
  Property("Text", &E::Text, &E::SetText, TypeInfo_TCaption()).Stored(false);
  Property("Value", &E::Value, &E::SetValue);
  Property("Visible", &E::Visible, &E::SetVisible);
  Property("OnChange", &E::OnChange, &E::OnChange);
  Property("OnClick", &E::OnClick, &E::OnClick);
  Property("OnContextPopup", &E::OnContextPopup, &E::OnContextPopup);
  Property("OnConvert", &E::OnConvert, &E::SetOnConvert);
  Property("OnDblClick", &E::OnDblClick, &E::OnDblClick);
  Property("OnDragDrop", &E::OnDragDrop, &E::OnDragDrop);
  Property("OnDragOver", &E::OnDragOver, &E::OnDragOver);
  Property("OnEndDock", &E::OnEndDock, &E::OnEndDock);
  Property("OnEndDrag", &E::OnEndDrag, &E::OnEndDrag);
  Property("OnEnter", &E::OnEnter, &E::OnEnter);
  Property("OnExit", &E::OnExit, &E::OnExit);
  Property("OnKeyDown", &E::OnKeyDown, &E::OnKeyDown);
  Property("OnKeyPress", &E::OnKeyPress, &E::OnKeyPress);
  Property("OnKeyUp", &E::OnKeyUp, &E::OnKeyUp);
  Property("OnMouseDown", &E::OnMouseDown, &E::OnMouseDown);
  Property("OnMouseMove", &E::OnMouseMove, &E::OnMouseMove);
  Property("OnMouseUp", &E::OnMouseUp, &E::OnMouseUp);
  Property("OnStartDock", &E::OnStartDock, &E::OnStartDock);
  Property("OnStartDrag", &E::OnStartDrag, &E::OnStartDrag);
  Property("OnValueChanged", &E::OnValueChanged, &E::SetOnValueChanged);
}

TNVObjectEdit::TNVObjectEdit(TComponent* owner)
    : TNVCustomEdit(owner), FUpdating(false), FReadOnlyProp(false), FDataObject(nullptr) {
  // Lets an unbound edit show and read plain text, where etUnknown would raise; CheckBinding
  // replaces it with the property's kind.
  SetEditDataType(etString);
}

void TNVObjectEdit::SetDataProperty(const AnsiString& v) {
  FDataProperty = v;
  CheckBinding();
}

bool TNVObjectEdit::IsBound() const { return FDataObject != nullptr && !FDataProperty.empty(); }

void TNVObjectEdit::CheckBinding() {
  if (!IsBound()) return;
  const TPropInfo* prop = GetPropInfo(FDataObject, FDataProperty);
  if (!prop) throw EConvertError(Format(SNoSuchProperty, Name(), FDataObject->ClassName(), FDataProperty));
  FReadOnlyProp = !prop->HasWriter();
  // Must precede the refresh, because the load shows the value by this kind.
  SetEditDataType(KindToEditDataType[prop->Kind()]);
  Perform(CM_REFRESHVALUE, 0, 0);
}

void TNVObjectEdit::LoadFromProperty() {
  // SetValue ends in WriteValue. Without the flag, each load would write the value back and
  // broadcast, and the broadcast would load again without end. It is reset on failure too, or
  // later writes would be skipped silently.
  FUpdating = true;
  try {
    SetValue(GetPropValue(FDataObject, FDataProperty, true));
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TNVObjectEdit::CMRefreshValue(TMessage&) {
  // The broadcast reaches every control of the form, so unbound edits get here as well and keep
  // their value.
  if (IsBound()) LoadFromProperty();
}

void TNVObjectEdit::WriteValue() {
  TNVCustomEdit::WriteValue();
  if (FUpdating || !IsBound()) return;
  if (FReadOnlyProp) throw Exception(Format(SReadOnlyProperty, Name()));
  SetPropValue(FDataObject, FDataProperty, FValue);
  // Without a form the write stands and nothing is reloaded.
  if (TCustomForm* form = GetParentForm(this)) BroadcastRefresh(form);
}

void TNVObjectEdit::ValueChanged() {
  if (IsBound()) {
    Variant v = FValue;
    if (FValue.IsNull()) {
      // ConvertText already refuses an empty text when Required is set, so a Null here points
      // elsewhere, for instance to an OnConvert handler.
      Assert(!Required(), "Assertion failure");
      // What a cleared edit writes; the edit's own value stays Null.
      if (PropType(FDataObject, FDataProperty) == tkVariant) {
        v = Variant::Null();
      } else {
        switch (EditDataType()) {
          case etString: v = Variant(AnsiString()); break;
          case etInteger:
          case etInt64:
          case etFloat:
          case etDate:
          case etTime:
          // Clearing an etInteger edit writes 0; on a form, the broadcast below then loads that 0
          // back into the edit.
          case etDateTime: v = Variant(int32_t(0)); break;
          case etBoolean: v = Variant(false); break;
          case etUnknown:
          case etVariant: throw EConvertError(SNullToNonVariant);
        }
      }
    }
    // On the way out of the control this raises inside CMExit, which selects the text and takes
    // the focus back.
    if (FReadOnlyProp) throw Exception(Format(SReadOnlyProperty, Name()));
    SetPropValue(FDataObject, FDataProperty, v);
    if (TCustomForm* form = GetParentForm(this)) BroadcastRefresh(form);
  }
  // The event comes last, so its handler finds the property written and, on a form, gets as new
  // value what the reload read back, including any adjustment by the property's setter.
  TNVCustomEdit::ValueChanged();
}
