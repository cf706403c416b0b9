/*
 * Builds a sample window from the library's controls and measures whether the captions of a form
 * fit the Qt widgets that show them. The constructor works from the form inwards, to the group box
 * and then the controls in it, and paints one bitmap twice for the two glyph buttons. The form is
 * the owner of the controls, so freeing it is all the destructor does. The measuring part does not
 * depend on this window: it walks the control tree of the form it is given, asks the widget set
 * for each control's widget and compares sizes in that widget's font.
 */
#include "DemoForms.h"

#include "QtWidgetSet.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

namespace {

// Colours are 0xAARRGGBB with full alpha: Yellow, 0xFFFFD800, is red FF, green D8 and blue 00.
constexpr uint32_t Black = 0xFF000000u;
constexpr uint32_t Magenta = 0xFFFF00FFu;
constexpr uint32_t Grey = 0xFFC0C0C0u;
constexpr uint32_t Blue = 0xFF0000C0u;
constexpr uint32_t Yellow = 0xFFFFD800u;
constexpr uint32_t DarkYellow = 0xFF9C7C00u;

// Both corners belong to the rectangle: 3, 3 to 12, 8 fills 10 by 6 pixels. Later fills paint over
// earlier ones, so callers go from the background to the details.
void Fill(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) b.SetPixel(x, y, c);
}

// The form owns the control whatever its parent is; the parent decides where it shows. The
// position counts from the parent's corner, so controls in the group box are placed relative to
// the group box.
template <class T> T* Make(TForm* form, TWinControl* parent, const char* name, int l, int t, int w, int h) {
  T* c = new T(form);
  c->SetName(name);
  c->SetBounds(l, t, w, h);
  c->SetParent(parent);
  return c;
}

}  // namespace

void DrawComputerGlyph(TBitmap& glyph) {
  glyph.SetSize(16, 16);
  // Covers the whole bitmap first. No later part reaches row 15, so the lower-left pixel keeps the
  // background colour.
  Fill(glyph, 0, 0, 15, 15, Black);
  Fill(glyph, 1, 1, 14, 10, Grey);   // the case
  Fill(glyph, 3, 3, 12, 8, Blue);    // the screen
  Fill(glyph, 6, 11, 9, 12, Grey);   // the stand
  Fill(glyph, 3, 13, 12, 14, Grey);  // the foot
}

void DrawDatabaseGlyph(TBitmap& glyph) {
  glyph.SetSize(16, 16);
  Fill(glyph, 0, 0, 15, 15, Magenta);
  Fill(glyph, 3, 3, 12, 13, Yellow);
  // The rows above and below the body run from 4 to 11 where the body runs from 3 to 12; one pixel
  // less on each side rounds the cylinder.
  Fill(glyph, 4, 2, 11, 2, DarkYellow);
  Fill(glyph, 4, 14, 11, 14, DarkYellow);
  Fill(glyph, 3, 6, 12, 6, DarkYellow);
  Fill(glyph, 3, 9, 12, 9, DarkYellow);
}

TDemoForm::TDemoForm(TComponent* owner) {
  Form = new TForm(owner);
  Form->SetName("DemoForm");
  Form->SetCaption("Велмора 2 файл уплоудър"_cp);
  Form->SetBorderStyle(bsSingle);
  Form->SetClientWidth(570);
  Form->SetClientHeight(230);
  Form->SetLeft(306);
  Form->SetTop(235);
  Form->SetColor(clBtnFace);

  Group = Make<TGroupBox>(Form, Form, "grp2", 5, 8, 561, 89);
  Group->SetCaption("Велмора 2"_cp);
  HostLabel = Make<TLabel>(Form, Group, "lbl8", 10, 24, 95, 13);
  HostLabel->SetCaption("Име на компютър:"_cp);
  FolderLabel = Make<TLabel>(Form, Group, "lbl9", 10, 56, 61, 13);
  FolderLabel->SetCaption("База данни:"_cp);
  PickFolder = Make<TSpeedButton>(Form, Group, "btnPickIBDBFolder", 527, 52, 23, 22);
  PickComputer = Make<TSpeedButton>(Form, Group, "btnIBDBComputerName", 295, 20, 23, 22);
  Host = Make<TEdit>(Form, Group, "edIBDBHost", 112, 21, 177, 21);
  Host->SetText("127.0.0.1");
  Folder = Make<TEdit>(Form, Group, "edIBDBFolder", 112, 53, 409, 21);
  Folder->SetText("C:\\Program Files\\Norvane\\Velmora2\\Data\\");

  TBitmap glyph;
  DrawComputerGlyph(glyph);
  PickComputer->SetGlyph(&glyph);
  PickComputer->SetFlat(true);
  PickComputer->SetHint("Изберете компютър, където се намира базата данни"_cp);
  PickComputer->SetShowHint(true);
  // The same bitmap is painted again. The first fill covers all 16 by 16 pixels, so nothing of the
  // computer is left in it.
  DrawDatabaseGlyph(glyph);
  PickFolder->SetGlyph(&glyph);
  PickFolder->SetFlat(true);
  PickFolder->SetHint("Изберете път до базата данни"_cp);
  PickFolder->SetShowHint(true);

  Connect = Make<TButton>(Form, Form, "btnConnect", 232, 104, 105, 25);
  Connect->SetCaption("Свързване"_cp);
  Load = Make<TButton>(Form, Form, "btnLoadFromFile", 224, 144, 121, 25);
  Load->SetCaption("Зареди от файл..."_cp);
  Load->SetEnabled(false);

  Info = Make<TImage>(Form, Form, "Info", 12, 182, 32, 32);
  Info->SetStockIcon(siInformation);
  // The one-line labels are 13 high, so 26 gives this one room for two lines.
  NoteLabel = Make<TLabel>(Form, Form, "NoteLabel", 52, 180, 150, 26);
  NoteLabel->SetWordWrap(true);
  NoteLabel->SetCaption("&Бележка към файла, пренесена на втори ред:"_cp);
  Note = Make<TEdit>(Form, Form, "Note", 210, 184, 240, 21);
  Yes = Make<TButton>(Form, Form, "Yes", 470, 182, 75, 25);
  Yes->SetCaption("&Дa"_cp);
  Yes->SetDefault(true);
}

TDemoForm::~TDemoForm() { Form->Free(); }

// The form's own title is not measured, only the controls below it. One control can give two
// entries, one for its width and one for its height.
std::vector<std::string> CutCaptions(TQtWidgetSet& ws, TCustomForm* form) {
  std::vector<std::string> cut;
  auto report = [&](TControl* c, const QString& text, int need, int have) {
    // An exact fit passes: a text of 95 in a width of 95 is whole, one of 96 is reported.
    if (need > have)
      cut.push_back(std::string(c->Name()) + ": \"" + text.toStdString() + "\" needs " + std::to_string(need) +
                    ", has " + std::to_string(have));
  };
  std::vector<TControl*> controls;
  // A stack of parents still to visit replaces recursion. Every child is noted for measuring, but
  // only a TWinControl can have children of its own and goes on the stack.
  std::vector<const TWinControl*> parents{form};
  while (!parents.empty()) {
    const TWinControl* p = parents.back();
    parents.pop_back();
    for (int i = 0; i < p->ControlCount(); ++i) {
      controls.push_back(p->Controls(i));
      if (auto* w = dynamic_cast<TWinControl*>(p->Controls(i))) parents.push_back(w);
    }
  }
  for (TControl* c : controls) {
    QWidget* w = ws.Widget(c);
    if (!w || !c->Visible()) continue;
    QFontMetrics fm(w->font());
    if (auto* label = dynamic_cast<TLabel*>(c)) {
      QString text = QString::fromStdString(AnsiToUtf8(StripAccelChars(label->Caption())));
      if (label->WordWrap()) {
        // The width is the label's and the height practically unlimited, so the result's height
        // shows how many lines the text needs. The width is checked too, because a single word
        // longer than the label is not broken and sticks out.
        QRect used = fm.boundingRect(QRect(0, 0, w->width(), 100000), Qt::TextWordWrap, text);
        report(c, text, used.height(), w->height());
        report(c, text, used.width(), w->width());
      } else {
        report(c, text, fm.horizontalAdvance(text), w->width());
        report(c, text, fm.height(), w->height());
      }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      // The style tells how much of the button is left for the text inside its frame. Comparing
      // with the full button would let a caption that runs into the frame pass.
      QStyleOptionButton opt;
      opt.initFrom(button);
      opt.rect = button->rect();
      opt.text = button->text();
      QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
      // The mark of the access key is not drawn as a character, so "&Дa" is measured as "Дa".
      QString text = QString(button->text()).remove('&');
      report(c, text, fm.horizontalAdvance(text), contents.width());
      report(c, text, fm.height(), contents.height());
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      QString text = QString(group->title()).remove('&');
      // The title must leave 8 pixels of the group's width free: a title 100 wide needs 108.
      report(c, text, fm.horizontalAdvance(text) + 8, group->width());
    } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
      report(c, "glyph", tool->iconSize().width(), tool->width());
      report(c, "glyph", tool->iconSize().height(), tool->height());
    }
  }
  return cut;
}
