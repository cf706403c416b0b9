// Images.
#pragma once

#include "Controls.h"
#include "Graphics.h"

// The system's stock icons, which the view draws from the system's own set.
VCL_ENUM(TStockIcon, siNone, siWarning, siError, siInformation, siQuestion)

// A picture on its parent: a stock icon, or else an icon of its own.
class TImage : public TGraphicControl {
  RTL_CLASS_INFO(TImage, TGraphicControl)
public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TStockIcon StockIcon() const { return FStockIcon; }
  void SetStockIcon(TStockIcon v);
  TIcon* Icon() const { return FIcon; }
  void SetIcon(const TIcon* v) { FIcon->Assign(v); }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v) { FAutoSize = v; }
  bool Center() const { return FCenter; }
  void SetCenter(bool v) { FCenter = v; }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v) { FStretch = v; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v) { FTransparent = v; }

private:
  TStockIcon FStockIcon = siNone;
  TIcon* FIcon;
  bool FAutoSize = false;
  bool FCenter = false;
  bool FStretch = false;
  bool FTransparent = false;
};
