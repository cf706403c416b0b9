// Menus, as far as controls name them: a control's PopupMenu refers to one.
#pragma once

#include "Classes.h"

class TMenu : public TComponent {
  RTL_CLASS_INFO(TMenu, TComponent)
public:
  explicit TMenu(TComponent* owner) : TComponent(owner) {}
};

class TPopupMenu : public TMenu {
  RTL_CLASS_INFO(TPopupMenu, TMenu)
public:
  explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
};
