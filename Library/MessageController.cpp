/*
 * Holds the glyphs, captions and font of message dialogs and publishes them as properties. A table
 * pairs each caption's setter with its Bulgarian and English text, and SetBGCaptions walks that
 * table whenever the language flag changes. The constructor creates the owned bitmaps and font and
 * applies the Bulgarian set, so a new component has its captions at once. The constructor's
 * failure path and the destructor share FreeOwned, which copes with a partly built object.
 */
#include "MessageController.h"

#include "TypInfo.h"

#include <algorithm>

namespace {

// One caption in both languages, with a pointer to the member function that stores it. A caption
// that is to follow the language switch needs a row in the table below.
struct TCaptionSetEntry {
  void (TMessageController::*Set)(const AnsiString&);
  const char* Bulgarian;  // UTF-8 in the source; cp1251 when applied
  const char* English;
};

// Both sets are applied in this order; Help comes before Abort.
const TCaptionSetEntry CaptionSets[] = {
    {&TMessageController::SetBtnYesCaption, "&\xD0\x94" "a", "&Yes"},  // Cyrillic De, Latin a
    {&TMessageController::SetBtnNoCaption, "&Не", "&No"},
    {&TMessageController::SetBtnOKCaption, "OK", "OK"},
    {&TMessageController::SetBtnCancelCaption, "&Отказ", "Cancel"},
    {&TMessageController::SetBtnHelpCaption, "&Помощ", "&Help"},
    {&TMessageController::SetBtnAbortCaption, "От&каз", "&Abort"},
    {&TMessageController::SetBtnRetryCaption, "О&тново", "&Retry"},
    {&TMessageController::SetBtnIgnoreCaption, "&Игнорирай", "&Ignore"},
    {&TMessageController::SetBtnAllCaption, "&Всички", "&All"},
    {&TMessageController::SetBtnNoToAllCaption, "Н&е за всички", "N&o to All"},
    {&TMessageController::SetBtnYesToAllCaption, "Д&а за всички", "Yes to &All"},
    {&TMessageController::SetInputQueryConfirmBtnCaption, "&Потвърди", "&OK"},
    {&TMessageController::SetInputQueryCancelBtnCaption, "&Откажи", "&Cancel"},
    {&TMessageController::SetWarningMsgCaption, "Предупреждение", "Warning"},
    {&TMessageController::SetErrorMsgCaption, "Грешка", "Error"},
    {&TMessageController::SetInformationMsgCaption, "Информация", "Information"},
    {&TMessageController::SetConfirmationMSgCaption, "Потвърждение", "Confirm"},
};

}  // namespace

// The destructor doesn't run for an object whose constructor throws, so the catch block has to
// release what was already created.
TMessageController::TMessageController(TComponent* AOwner) : TComponent(AOwner) {
  try {
    // The field starts at 0, which lies outside the range 1 to 4 that SetNumGlyphs keeps.
    FNumGlyphs = 1;
    for (TBitmap*& glyph : FGlyphs) glyph = new TBitmap;
    // This takes effect only because FBGCaptions starts as false. Were its initial value true, the
    // setter would return early and leave the captions empty.
    SetBGCaptions(true);
    FComponentsFont = new TFont;
  } catch (...) {
    FreeOwned();  // only what exists; the base leaves its owner as it unwinds
    throw;
  }
}

TMessageController::~TMessageController() { FreeOwned(); }

// Works at any stage of construction, since the glyph and font pointers start as null. Pointers
// are set back to null after the delete, so a second call finds nothing to free.
void TMessageController::FreeOwned() {
  for (TBitmap* glyph : FGlyphs)
    if (glyph) glyph->FreeImage();
  for (TBitmap*& glyph : FGlyphs) {
    delete glyph;
    glyph = nullptr;
  }
  delete FComponentsFont;
  FComponentsFont = nullptr;
}

void TMessageController::SetGlyph(TButtonKind kind, const TPersistent* Value) { FGlyphs[kind]->Assign(Value); }

// For example, 0 is stored as 1 and 9 as 4; no error is raised.
void TMessageController::SetNumGlyphs(int32_t Value) { FNumGlyphs = std::clamp<int32_t>(Value, 1, 4); }

// A change of language overwrites captions that were set one by one before it; those set
// afterwards stay until the next change. Writing the current value returns early and so doesn't
// restore the standard texts.
void TMessageController::SetBGCaptions(bool Value) {
  if (Value == FBGCaptions) return;
  FBGCaptions = Value;
  for (const TCaptionSetEntry& entry : CaptionSets)
    (this->*entry.Set)(Value ? Utf8ToAnsi(entry.Bulgarian) : AnsiString(entry.English));
}

void TMessageController::SetComponentsFont(const TPersistent* Value) { FComponentsFont->Assign(Value); }

// The glyph and font writers take any persistent object, so that one a bitmap or font can't copy
// reaches Assign and its error rather than turning into "no bitmap".
VCL_PUBLISHED(TMessageController) {
  using C = TMessageController;
  // In button-kind order, Yes to Help.
  static const char* const glyphs[C::ButtonKindCount] = {
      "BtnYesGlyph", "BtnNoGlyph",      "BtnOKGlyph",       "BtnCancelGlyph", "BtnAbortGlyph", "BtnRetryGlyph",
      "BtnIgnoreGlyph", "BtnAllGlyph", "BtnNoToAllGlyph", "BtnYesToAllGlyph", "BtnHelpGlyph"};
  // The name array and TButtonKind must keep the same order, because the index serves as both the
  // name's position and the button kind.
  for (int i = 0; i < C::ButtonKindCount; ++i) {
    auto kind = static_cast<C::TButtonKind>(i);
    // The lambdas capture kind by value, since they are called after the loop variable is gone.
    // The accessors deal in TPersistent, so the type information is passed separately to declare
    // the property as a bitmap.
    Property(
        glyphs[i], [kind](const C& c) -> TPersistent* { return c.Glyph(kind); },
        [kind](C& c, TPersistent* value) { c.SetGlyph(kind, value); }, TTypeInfoOf<TBitmap*>::Get());
  }
  // Captions are listed by hand because each has its own getter and setter. The strings are the
  // published names, so changing one breaks whatever refers to the property by that name.
  Property("BtnYesCaption", &C::BtnYesCaption, &C::SetBtnYesCaption);
  Property("BtnNoCaption", &C::BtnNoCaption, &C::SetBtnNoCaption);
  Property("BtnOKCaption", &C::BtnOKCaption, &C::SetBtnOKCaption);
  Property("BtnCancelCaption", &C::BtnCancelCaption, &C::SetBtnCancelCaption);
  Property("BtnAbortCaption", &C::BtnAbortCaption, &C::SetBtnAbortCaption);
  Property("BtnRetryCaption", &C::BtnRetryCaption, &C::SetBtnRetryCaption);
  Property("BtnIgnoreCaption", &C::BtnIgnoreCaption, &C::SetBtnIgnoreCaption);
  Property("BtnAllCaption", &C::BtnAllCaption, &C::SetBtnAllCaption);
  Property("BtnNoToAllCaption", &C::BtnNoToAllCaption, &C::SetBtnNoToAllCaption);
  Property("BtnYesToAllCaption", &C::BtnYesToAllCaption, &C::SetBtnYesToAllCaption);
  Property("BtnHelpCaption", &C::BtnHelpCaption, &C::SetBtnHelpCaption);
  Property("InputQueryConfirmBtnCaption", &C::InputQueryConfirmBtnCaption, &C::SetInputQueryConfirmBtnCaption);
  Property("InputQueryCancelBtnCaption", &C::InputQueryCancelBtnCaption, &C::SetInputQueryCancelBtnCaption);
  Property("WarningMsgCaption", &C::WarningMsgCaption, &C::SetWarningMsgCaption);
  Property("ErrorMsgCaption", &C::ErrorMsgCaption, &C::SetErrorMsgCaption);
  Property("InformationMsgCaption", &C::InformationMsgCaption, &C::SetInformationMsgCaption);
  Property("ConfirmationMSgCaption", &C::ConfirmationMSgCaption, &C::SetConfirmationMSgCaption);
  Property("NumGlyphs", &C::NumGlyphs, &C::SetNumGlyphs);
  Property("BGCaptions", &C::BGCaptions, &C::SetBGCaptions);
  // Like the glyphs, the font is read and written as a TPersistent but declared with its real
  // type.
  Property(
      "ComponentsFont", [](const C& c) -> TPersistent* { return c.ComponentsFont(); },
      [](C& c, TPersistent* value) { c.SetComponentsFont(value); }, TTypeInfoOf<TFont*>::Get());
}

// The comma expression runs the registration during static initialization and yields true merely
// to give the constant a value.
[[maybe_unused]] static const bool MessageControllerRegistered = (RegisterClasses<TMessageController>(), true);
