/*
 * Holds the one installed widget set, unowned, which SetWidgetSet swaps.
 */
#include "WidgetSet.h"

namespace {
TWidgetSet* gWidgetSet = nullptr;
}

TWidgetSet* WidgetSet() { return gWidgetSet; }

TWidgetSet* SetWidgetSet(TWidgetSet* ws) {
  TWidgetSet* old = gWidgetSet;
  gWidgetSet = ws;
  return old;
}
