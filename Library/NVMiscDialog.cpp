/*
 * Shows the platform's message dialog with its English captions replaced. LocalizedMessageDlg
 * builds the form, has LocalizeButtons rewrite the buttons from the caption table, sets title,
 * border and icon, and frees the form on both the normal and the failing path.
 */
#include "NVMiscDialog.h"

#include "Forms.h"
#include "StdCtrls.h"

namespace {

struct TCaptionChange {
  const char* Builder;
  const char* Shown;  // UTF-8 in the source
};

// Compared in this order; no shown caption equals a builder's one, so a button changes once.
const TCaptionChange CaptionChanges[] = {
    {"&Yes", "&\xD0\x94" "a"},  // Cyrillic De, Latin a
    {"Cancel", "&Отказ"},
    {"&No", "&Не"},
    {"&Retry", "О&тново"},
    {"&Help", "&Помощ"},
    {"&Abort", "От&каз"},
    {"&Ignore", "&Игнориране"},
    {"&All", "&Всички"},
    {"N&o to All", "Н&е за вс."},
    {"Yes to &All", "Д&а за вс."},
};

// By TMsgDlgType, mtWarning to mtConfirmation.
const char* const Titles[] = {"Предупреждение", "Грешка", "Информация", "Потвърждение"};

void LocalizeButtons(TForm* dialog) {
  for (int i = 0; i < dialog->ComponentCount(); ++i) {
    TComponent* component = dialog->Components(i);
    // The exact class name is required, so the static_cast below holds; a button of a derived
    // class would keep its caption.
    if (component->ClassName() != "TButton") continue;
    auto* button = static_cast<TButton*>(component);
    for (const TCaptionChange& change : CaptionChanges)
      if (button->Caption() == change.Builder) button->SetCaption(Utf8ToAnsi(change.Shown));
  }
}

}  // namespace

int32_t LocalizedMessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  (void)HelpCtx;
  TForm* dialog = CreateMessageDialog(Msg, DlgType, Buttons);
  int32_t result;
  try {
    LocalizeButtons(dialog);
    // DlgType indexes Titles directly, so both orders must agree. mtCustom comes after
    // mtConfirmation and has no entry, hence the bound.
    if (DlgType <= mtConfirmation) dialog->SetCaption(Utf8ToAnsi(Titles[DlgType]));
    if (dialog->BorderStyle() != bsSingle) dialog->SetBorderStyle(bsSingle);
    dialog->SetBorderIcons({biSystemMenu});
    dialog->SetIcon(Application->Icon());
    result = dialog->ShowModal();
  } catch (...) {
    dialog->Free();
    throw;
  }
  dialog->Free();
  return result;
}
