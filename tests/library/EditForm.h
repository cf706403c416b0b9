// A shown form with value edits on it, driven by queued input through the headless widget set.
// Exceptions that reach the default handler are collected instead of shown.
#pragma once

#include "Forms.h"
#include "HeadlessWidgetSet.h"
#include "StdCtrls.h"
#include "Variants.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace edit_test {

struct TRaised {
  AnsiString ClassName;
  AnsiString Message;
  bool operator==(const TRaised&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TRaised& r) {
  return os << AnsiToUtf8(r.ClassName) << ": " << AnsiToUtf8(r.Message);
}

// A Variant as "Type:text", to compare type and value in one expectation.
inline std::string Describe(const Variant& v) {
  if (v.IsNull()) return "Null";
  if (v.IsEmpty()) return "Empty";
  std::string text;
  try {
    text = AnsiToUtf8(VarToStr(v));
  } catch (const Exception&) {
    text = "?";
  }
  return AnsiToUtf8(VarTypeAsText(v.VarType())) + ":" + text;
}

class EditFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Scope = std::make_unique<THeadlessScope>();
    Application->OnException = [this](TObject*, const Exception& e) {
      Raised.push_back({e.ClassName(), e.Message()});
    };
    Form = new TForm(Application);
    Form->SetName("EditForm");
  }
  void TearDown() override {
    EXPECT_TRUE(Ws().Faults().empty());
    Scope.reset();
  }

  THeadlessWidgetSet& Ws() { return Scope->WidgetSet(); }

  template <class T> T* Add(const char* name, TWinControl* parent = nullptr) {
    T* c = new T(Form);
    c->SetName(name);
    c->SetParent(parent ? parent : Form);
    return c;
  }

  // Shows the form; the focus goes to its first tab stop.
  void Show() {
    Form->Show();
    Run();
  }
  void Run() { Ws().ProcessMessages(); }
  void FocusTo(TWinControl* c) {
    Ws().QueueFocus(c);
    Run();
  }
  void Key(WORD key, TShiftState shift = {}) {
    Ws().QueueKey(key, shift);
    Run();
  }
  void Type(const AnsiString& text) {
    Ws().QueueText(text);
    Run();
  }
  void ClickOn(TControl* c) {
    Ws().QueueClick(c);
    Run();
  }
  // The user replaces the whole text of the focused edit (as a paste over a selection would).
  void Edit(TCustomEdit* edit, const AnsiString& text) { ViewInput::TextEdited(edit, text); }

  // What the default handler received since the last call.
  std::vector<TRaised> TakeRaised() {
    std::vector<TRaised> r;
    r.swap(Raised);
    return r;
  }

  std::unique_ptr<THeadlessScope> Scope;
  TForm* Form = nullptr;
  std::vector<TRaised> Raised;
};

}  // namespace edit_test

using edit_test::Describe;
using edit_test::EditFormTest;
using edit_test::TRaised;
