#include "NVRefresh.h"

#include "Controls.h"
#include "Forms.h"

namespace {

void Deliver(TControl* control, TMessage& message) {
  if (control->WindowProc) control->WindowProc(message);
  else control->WndProc(message);
}

void SendToChildren(TWinControl* parent, TMessage& message) {
  // Counted once, before the first child.
  int count = parent->ControlCount();
  for (int i = 0; i < count; ++i) {
    TControl* child = parent->Controls(i);
    Deliver(child, message);
    if (auto* windowed = dynamic_cast<TWinControl*>(child)) SendToChildren(windowed, message);
  }
}

}  // namespace

void BroadcastRefresh(TCustomForm* form) {
  if (!form) return;
  // One record for every control; nothing resets it between them.
  TMessage message;
  message.Msg = CM_REFRESHVALUE;
  message.WParam = 0;
  message.LParam = 0;
  message.Result = 0;
  Deliver(form, message);
  SendToChildren(form, message);
}
