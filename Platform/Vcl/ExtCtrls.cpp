/*
 * Publishes TImage's properties by name and ties its two picture sources together: a new stock
 * icon and an edit of the owned TIcon both report the same Style change.
 */
#include "ExtCtrls.h"

#include "WidgetSet.h"

VCL_PUBLISHED(TImage) {
  Property("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
  Property("Center", &TImage::Center, &TImage::SetCenter);
  Property("Icon", &TImage::Icon, &TImage::SetIcon);
  Property("StockIcon", &TImage::StockIcon, &TImage::SetStockIcon);
  Property("Stretch", &TImage::Stretch, &TImage::SetStretch);
  Property("Transparent", &TImage::Transparent, &TImage::SetTransparent);
  Property("Visible", &TImage::Visible, &TImage::SetVisible);
  Property("OnClick", &TImage::OnClick, &TImage::OnClick);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), FIcon(new TIcon) {
  SetBounds(0, 0, 105, 105);
  // An edit made on the icon object itself bypasses the image's setters, so this handler is what
  // reports it.
  FIcon->OnChange = [this](TObject*) { Changed(TViewProperty::Style); };
}

TImage::~TImage() { delete FIcon; }

void TImage::SetStockIcon(TStockIcon v) {
  FStockIcon = v;
  Changed(TViewProperty::Style);
}

[[maybe_unused]] static const bool ExtCtrlsRegistered = (RegisterClasses<TImage>(), true);
