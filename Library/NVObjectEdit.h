// The value edit for forms: publishes the value edit's and the platform's edit properties, and can
// be bound to a published property of another object.
#pragma once

#include "NVEdit.h"
#include "NVMisc.h"
#include "TypInfo.h"

// The edit's kind for each type kind of a bound property.
extern const TEditDataType KindToEditDataType[TypeKindCount];

class TNVObjectEdit : public TNVCustomEdit {
  RTL_CLASS_INFO(TNVObjectEdit, TNVCustomEdit)
  VCL_MESSAGE_MAP()
public:
  explicit TNVObjectEdit(TComponent* owner);

  // The object whose property is bound; not owned, and it must outlive the binding. Assigning it
  // only stores it: assign DataProperty afterwards to check the binding and load the value.
  TObject* DataObject() const { return FDataObject; }
  void SetDataObject(TObject* v) { FDataObject = v; }
  const AnsiString& DataProperty() const { return FDataProperty; }
  // Stores the name and checks the binding, also for the name already stored.
  void SetDataProperty(const AnsiString& v);

  bool IsBound() const;

  void WriteValue() override;
  void ValueChanged() override;

protected:
  // Looks the property up, takes its writer state and kind, and loads its value.
  void CheckBinding();
  // Reads the property into Value without writing it back.
  void LoadFromProperty();
  void CMRefreshValue(TMessage& message);

private:
  bool FUpdating;
  bool FReadOnlyProp;
  TObject* FDataObject;
  AnsiString FDataProperty;
};
