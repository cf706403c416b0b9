/*
 * Gives the speed button its table of resource properties, the defaults of a new button and the
 * setters that refresh its view. Registration at program start lets a resource name the class.
 * Changes to the glyph's picture come back through the bitmap's OnChange and reach the view as a
 * Style change, just as SetFlat and SetNumGlyphs do.
 */
#include "Buttons.h"

#include "Menus.h"
#include "WidgetSet.h"

VCL_PUBLISHED(TSpeedButton) {
  Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp);
  Property("Anchors", &TSpeedButton::Anchors, &TSpeedButton::SetAnchors);
  Property("BiDiMode", &TSpeedButton::BiDiMode, &TSpeedButton::SetBiDiMode);
  Property("Constraints", &TSpeedButton::Constraints, &TSpeedButton::SetConstraints);
  Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
  Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
  Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption, TypeInfo_TCaption());
  Property("Enabled", &TSpeedButton::Enabled, &TSpeedButton::SetEnabled);
  Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
  Property("Font", &TSpeedButton::Font, &TSpeedButton::SetFont);
  Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
  Property("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout);
  Property("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin);
  Property("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs);
  Property("ParentFont", &TSpeedButton::ParentFont, &TSpeedButton::SetParentFont);
  Property("ParentShowHint", &TSpeedButton::ParentShowHint, &TSpeedButton::SetParentShowHint);
  Property("ParentBiDiMode", &TSpeedButton::ParentBiDiMode, &TSpeedButton::SetParentBiDiMode);
  Property("PopupMenu", &TSpeedButton::PopupMenu, &TSpeedButton::SetPopupMenu);
  Property("ShowHint", &TSpeedButton::ShowHint, &TSpeedButton::SetShowHint);
  Property("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing);
  Property("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent);
  Property("Visible", &TSpeedButton::Visible, &TSpeedButton::SetVisible);
  // An event passes the same member as reader and writer, so it needs no setter.
  Property("OnClick", &TSpeedButton::OnClick, &TSpeedButton::OnClick);
  Property("OnDblClick", &TSpeedButton::OnDblClick, &TSpeedButton::OnDblClick);
  Property("OnMouseDown", &TSpeedButton::OnMouseDown, &TSpeedButton::OnMouseDown);
  Property("OnMouseMove", &TSpeedButton::OnMouseMove, &TSpeedButton::OnMouseMove);
  Property("OnMouseUp", &TSpeedButton::OnMouseUp, &TSpeedButton::OnMouseUp);
}

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), FGlyph(new TBitmap) {
  SetBounds(0, 0, 23, 22);
  // SetColor clears ParentColor, so the flag must be set after it; the other way round a new
  // button would not follow its parent's colour.
  SetColor(clBtnFace);
  SetParentColor(true);
  // SetGlyph copies into this one bitmap and never replaces it, so the handler stays attached for
  // the button's whole life.
  FGlyph->OnChange = [this](TObject*) { Changed(TViewProperty::Style); };
}

TSpeedButton::~TSpeedButton() { delete FGlyph; }

void TSpeedButton::SetFlat(bool v) {
  if (FFlat == v) return;
  FFlat = v;
  Changed(TViewProperty::Style);
}

// Brings the count into 1 to 4: 0 becomes 1 and 9 becomes 4. The view is told even when the number
// stays the same.
void TSpeedButton::SetNumGlyphs(int32_t v) {
  if (v < 1) v = 1;
  if (v > 4) v = 4;
  FNumGlyphs = v;
  Changed(TViewProperty::Style);
}

// The comma expression exists to run the registration during static initialization; the constant
// itself carries no information.
[[maybe_unused]] static const bool ButtonsRegistered = (RegisterClasses<TSpeedButton>(), true);
