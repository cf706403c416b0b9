// The library's message box: the platform's standard message dialog with Bulgarian button
// captions and titles.
#pragma once

#include "Dialogs.h"

#include <cstdint>

// Shows Msg modally with the buttons of the set and returns the modal result of the button
// pressed, or mrCancel when the dialog was closed through its close box. Every button but OK gets
// a Bulgarian caption, kinds mtWarning to mtConfirmation a Bulgarian title; mtCustom keeps the
// application's title. HelpCtx is not used. The dialog is gone when the call returns, also when
// it raises.
int32_t LocalizedMessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
