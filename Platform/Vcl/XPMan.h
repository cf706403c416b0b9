// The theme manifest component: it stands for the program's common-controls manifest, which gives
// the controls the system's visual styles. It has no behaviour of its own.
#pragma once

#include "Classes.h"

class TXPManifest : public TComponent {
  RTL_CLASS_INFO(TXPManifest, TComponent)
public:
  explicit TXPManifest(TComponent* owner) : TComponent(owner) {}
};
