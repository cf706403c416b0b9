// Speed buttons: graphic buttons that never take the focus.
#pragma once

#include "Controls.h"
#include "Graphics.h"

VCL_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)

// A click runs OnClick and leaves the keyboard focus where it is. The view draws the glyph with
// its lower-left pixel's colour as transparent.
class TSpeedButton : public TGraphicControl {
  RTL_CLASS_INFO(TSpeedButton, TGraphicControl)
public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;

  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  // The owned glyph; the writer copies the given bitmap into it.
  TBitmap* Glyph() const { return FGlyph; }
  void SetGlyph(const TBitmap* v) { FGlyph->Assign(v); }
  int32_t NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int32_t v);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout v) { FLayout = v; }
  int32_t Margin() const { return FMargin; }
  void SetMargin(int32_t v) { FMargin = v; }
  int32_t Spacing() const { return FSpacing; }
  void SetSpacing(int32_t v) { FSpacing = v; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v) { FTransparent = v; }
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t v) { FGroupIndex = v; }
  bool Down() const { return FDown; }
  void SetDown(bool v) { FDown = v; }
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool v) { FAllowAllUp = v; }

private:
  TBitmap* FGlyph;
  bool FFlat = false;
  int32_t FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  int32_t FMargin = -1;
  int32_t FSpacing = 4;
  bool FTransparent = true;
  int32_t FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
};
