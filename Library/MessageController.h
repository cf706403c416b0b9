// Settings of the message dialogs and input queries: button glyphs and captions, the titles of
// the dialog kinds, the glyphs' image count, a Bulgarian or English caption set, and a font.
#pragma once

#include "Classes.h"
#include "Graphics.h"

#include <array>
#include <cstdint>

class TMessageController : public TComponent {
  RTL_CLASS_INFO(TMessageController, TComponent)
public:
  // Button kinds in the order of the message dialog's buttons.
  enum TButtonKind { bkYes, bkNo, bkOK, bkCancel, bkAbort, bkRetry, bkIgnore, bkAll, bkNoToAll, bkYesToAll, bkHelp };
  static constexpr int ButtonKindCount = 11;

  explicit TMessageController(TComponent* AOwner);
  ~TMessageController() override;

  // The glyphs are the component's own; the writers copy into them (Assign) and never keep the
  // caller's object. No bitmap empties the glyph; an object a bitmap can't copy raises
  // EConvertError and leaves the glyph as it was.
  TBitmap* Glyph(TButtonKind kind) const { return FGlyphs[kind]; }
  void SetGlyph(TButtonKind kind, const TPersistent* Value);

  TBitmap* BtnYesGlyph() const { return FGlyphs[bkYes]; }
  TBitmap* BtnNoGlyph() const { return FGlyphs[bkNo]; }
  TBitmap* BtnOKGlyph() const { return FGlyphs[bkOK]; }
  TBitmap* BtnCancelGlyph() const { return FGlyphs[bkCancel]; }
  TBitmap* BtnAbortGlyph() const { return FGlyphs[bkAbort]; }
  TBitmap* BtnRetryGlyph() const { return FGlyphs[bkRetry]; }
  TBitmap* BtnIgnoreGlyph() const { return FGlyphs[bkIgnore]; }
  TBitmap* BtnAllGlyph() const { return FGlyphs[bkAll]; }
  TBitmap* BtnNoToAllGlyph() const { return FGlyphs[bkNoToAll]; }
  TBitmap* BtnYesToAllGlyph() const { return FGlyphs[bkYesToAll]; }
  TBitmap* BtnHelpGlyph() const { return FGlyphs[bkHelp]; }
  void SetBtnYesGlyph(const TPersistent* Value) { SetGlyph(bkYes, Value); }
  void SetBtnNoGlyph(const TPersistent* Value) { SetGlyph(bkNo, Value); }
  void SetBtnOKGlyph(const TPersistent* Value) { SetGlyph(bkOK, Value); }
  void SetBtnCancelGlyph(const TPersistent* Value) { SetGlyph(bkCancel, Value); }
  void SetBtnAbortGlyph(const TPersistent* Value) { SetGlyph(bkAbort, Value); }
  void SetBtnRetryGlyph(const TPersistent* Value) { SetGlyph(bkRetry, Value); }
  void SetBtnIgnoreGlyph(const TPersistent* Value) { SetGlyph(bkIgnore, Value); }
  void SetBtnAllGlyph(const TPersistent* Value) { SetGlyph(bkAll, Value); }
  void SetBtnNoToAllGlyph(const TPersistent* Value) { SetGlyph(bkNoToAll, Value); }
  void SetBtnYesToAllGlyph(const TPersistent* Value) { SetGlyph(bkYesToAll, Value); }
  void SetBtnHelpGlyph(const TPersistent* Value) { SetGlyph(bkHelp, Value); }

  const AnsiString& Caption(TButtonKind kind) const { return FCaptions[kind]; }
  void SetCaption(TButtonKind kind, const AnsiString& Value) { FCaptions[kind] = Value; }

  const AnsiString& BtnYesCaption() const { return FCaptions[bkYes]; }
  const AnsiString& BtnNoCaption() const { return FCaptions[bkNo]; }
  const AnsiString& BtnOKCaption() const { return FCaptions[bkOK]; }
  const AnsiString& BtnCancelCaption() const { return FCaptions[bkCancel]; }
  const AnsiString& BtnAbortCaption() const { return FCaptions[bkAbort]; }
  const AnsiString& BtnRetryCaption() const { return FCaptions[bkRetry]; }
  const AnsiString& BtnIgnoreCaption() const { return FCaptions[bkIgnore]; }
  const AnsiString& BtnAllCaption() const { return FCaptions[bkAll]; }
  const AnsiString& BtnNoToAllCaption() const { return FCaptions[bkNoToAll]; }
  const AnsiString& BtnYesToAllCaption() const { return FCaptions[bkYesToAll]; }
  const AnsiString& BtnHelpCaption() const { return FCaptions[bkHelp]; }
  void SetBtnYesCaption(const AnsiString& Value) { FCaptions[bkYes] = Value; }
  void SetBtnNoCaption(const AnsiString& Value) { FCaptions[bkNo] = Value; }
  void SetBtnOKCaption(const AnsiString& Value) { FCaptions[bkOK] = Value; }
  void SetBtnCancelCaption(const AnsiString& Value) { FCaptions[bkCancel] = Value; }
  void SetBtnAbortCaption(const AnsiString& Value) { FCaptions[bkAbort] = Value; }
  void SetBtnRetryCaption(const AnsiString& Value) { FCaptions[bkRetry] = Value; }
  void SetBtnIgnoreCaption(const AnsiString& Value) { FCaptions[bkIgnore] = Value; }
  void SetBtnAllCaption(const AnsiString& Value) { FCaptions[bkAll] = Value; }
  void SetBtnNoToAllCaption(const AnsiString& Value) { FCaptions[bkNoToAll] = Value; }
  void SetBtnYesToAllCaption(const AnsiString& Value) { FCaptions[bkYesToAll] = Value; }
  void SetBtnHelpCaption(const AnsiString& Value) { FCaptions[bkHelp] = Value; }

  const AnsiString& InputQueryConfirmBtnCaption() const { return FInputQueryConfirmBtnCaption; }
  void SetInputQueryConfirmBtnCaption(const AnsiString& Value) { FInputQueryConfirmBtnCaption = Value; }
  const AnsiString& InputQueryCancelBtnCaption() const { return FInputQueryCancelBtnCaption; }
  void SetInputQueryCancelBtnCaption(const AnsiString& Value) { FInputQueryCancelBtnCaption = Value; }

  // Titles of the dialog kinds mtWarning, mtError, mtInformation and mtConfirmation.
  const AnsiString& WarningMsgCaption() const { return FWarningMsgCaption; }
  void SetWarningMsgCaption(const AnsiString& Value) { FWarningMsgCaption = Value; }
  const AnsiString& ErrorMsgCaption() const { return FErrorMsgCaption; }
  void SetErrorMsgCaption(const AnsiString& Value) { FErrorMsgCaption = Value; }
  const AnsiString& InformationMsgCaption() const { return FInformationMsgCaption; }
  void SetInformationMsgCaption(const AnsiString& Value) { FInformationMsgCaption = Value; }
  const AnsiString& ConfirmationMSgCaption() const { return FConfirmationMSgCaption; }
  void SetConfirmationMSgCaption(const AnsiString& Value) { FConfirmationMSgCaption = Value; }

  // Images side by side in each glyph; written values are clamped to 1..4.
  int32_t NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int32_t Value);

  // True: the Bulgarian caption set was applied last; False: the English one. A change of the
  // value applies the chosen set to all seventeen captions; writing the value held does nothing.
  bool BGCaptions() const { return FBGCaptions; }
  void SetBGCaptions(bool Value);

  // The component's own font; the writer copies (Assign): no font, or an object a font can't
  // copy, raises EConvertError and leaves it as it was.
  TFont* ComponentsFont() const { return FComponentsFont; }
  void SetComponentsFont(const TPersistent* Value);

private:
  void FreeOwned();

  int32_t FNumGlyphs = 0;
  std::array<TBitmap*, ButtonKindCount> FGlyphs{};
  std::array<AnsiString, ButtonKindCount> FCaptions;
  AnsiString FInputQueryConfirmBtnCaption;
  AnsiString FInputQueryCancelBtnCaption;
  AnsiString FWarningMsgCaption;
  AnsiString FErrorMsgCaption;
  AnsiString FInformationMsgCaption;
  AnsiString FConfirmationMSgCaption;
  bool FBGCaptions = false;
  TFont* FComponentsFont = nullptr;
};
