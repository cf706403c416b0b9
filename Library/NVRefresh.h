// The refresh broadcast: asks every bound edit of a form to read its property again.
#pragma once

#include "Messages.h"

class TCustomForm;

// The library's component message: read the bound property again. Its parameters and its result
// carry nothing.
constexpr UINT CM_REFRESHVALUE = 0xBBFF;

// Hands one CM_REFRESHVALUE record to the form's window procedure and then to every control of
// its tree, depth first, each control before its children, in child-list order. It needs no
// window handle and reaches non-windowed controls too.
void BroadcastRefresh(TCustomForm* form);
