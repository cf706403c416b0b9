#include "QtLook.h"

#include "QtText.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Faces that forms designed on Windows name and that this machine does not have.
bool IsWindowsSansFace(const QString& name) {
  static const QStringList faces = {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif",
                                    "Tahoma", "Arial", "Segoe UI", "Verdana", "System"};
  return faces.contains(name, Qt::CaseInsensitive);
}

bool IsWindowsMonoFace(const QString& name) {
  static const QStringList faces = {"Courier", "Courier New", "Fixedsys", "Lucida Console", "Consolas"};
  return faces.contains(name, Qt::CaseInsensitive);
}

QString PresentFamily(const QStringList& wanted) {
  const QStringList present = QFontDatabase::families();
  for (const QString& f : wanted)
    if (present.contains(f, Qt::CaseInsensitive)) return f;
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// A mixed sample of the texts that the forms show, and the width that "MS Sans Serif" gives it
// at 11 pixels: six pixels a character on average.
const QString& Sample() {
  static const QString s = QString::fromUtf8("Име на компютър: База данни Connect");
  return s;
}
constexpr double kDesignedCharWidth = 6.0;
constexpr double kDesignedPixels = 11.0;

// The largest pixel size, not above the designed one, at which the family takes no more room
// than the designed face (within a few per cent); at least three quarters of the designed size.
int FittingPixelSize(const QString& family, int designed) {
  const double allowed = Sample().size() * kDesignedCharWidth * designed / kDesignedPixels * 1.03;
  const int floor = std::max(1, static_cast<int>(std::lround(designed * 0.75)));
  for (int px = designed; px > floor; --px) {
    QFont f(family);
    f.setPixelSize(px);
    if (QFontMetricsF(f).horizontalAdvance(Sample()) <= allowed) return px;
  }
  return floor;
}

}  // namespace

namespace QtLook {

double ScreenFactor() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1.0;
  return std::max(1.0, screen->logicalDotsPerInch() / 96.0);
}

QFont FontOf(const TFont& font) {
  const QString name = QtText::ToQt(font.Name());
  // A negative height is the character height in pixels; a positive one the cell height, of
  // which the character takes about five sixths.
  int designed = font.Height() < 0 ? -font.Height() : static_cast<int>(std::lround(font.Height() * 5.0 / 6.0));
  designed = std::max(1, static_cast<int>(std::lround(designed * 96.0 / std::max(1, font.PixelsPerInch))));
  QString family = name;
  int px = designed;
  if (IsWindowsSansFace(name) || !QFontDatabase::families().contains(name, Qt::CaseInsensitive)) {
    family = IsWindowsMonoFace(name) ? PresentFamily({"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono"})
                                     : PresentFamily({"DejaVu Sans", "Liberation Sans", "Nimbus Sans"});
    static QHash<QPair<QString, int>, int> fitted;
    auto key = qMakePair(family, designed);
    auto it = fitted.find(key);
    if (it == fitted.end()) it = fitted.insert(key, FittingPixelSize(family, designed));
    px = it.value();
  }
  QFont q(family);
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(px * ScreenFactor()))));
  TFontStyles style = font.Style();
  q.setBold(style.Contains(fsBold));
  q.setItalic(style.Contains(fsItalic));
  q.setUnderline(style.Contains(fsUnderline));
  q.setStrikeOut(style.Contains(fsStrikeOut));
  if (font.Pitch() == fpFixed) q.setFixedPitch(true);
  return q;
}

QColor ColorOf(TColor color) {
  const QPalette pal = QApplication::palette();
  switch (color) {
    case clBtnFace:
    case clMenu:
    case clMenuBar:
    case cl3DLight: return pal.color(QPalette::Window);
    case clWindow: return pal.color(QPalette::Base);
    case clWindowText:
    case clMenuText: return pal.color(QPalette::WindowText);
    case clBtnText: return pal.color(QPalette::ButtonText);
    case clInfoBk: return pal.color(QPalette::ToolTipBase);
    case clInfoText: return pal.color(QPalette::ToolTipText);
    case clHighlight:
    case clMenuHighlight: return pal.color(QPalette::Highlight);
    case clHighlightText: return pal.color(QPalette::HighlightedText);
    case clGrayText: return pal.color(QPalette::Disabled, QPalette::Text);
    case clBtnShadow: return pal.color(QPalette::Dark);
    case clBtnHighlight: return pal.color(QPalette::Light);
    case cl3DDkShadow: return pal.color(QPalette::Shadow);
    default: break;
  }
  if (color == clNone || color == clDefault) return QColor();
  TColor rgb = ColorToRGB(color);
  uint32_t c = static_cast<uint32_t>(rgb);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QPixmap PixmapOf(const TBitmap& bitmap, bool transparent, int numGlyphs) {
  if (bitmap.Empty()) return QPixmap();
  const int height = bitmap.Height();
  const int width = numGlyphs > 1 && bitmap.Width() >= numGlyphs ? bitmap.Width() / numGlyphs : bitmap.Width();
  QImage image(width, height, QImage::Format_ARGB32);
  const uint32_t key = transparent ? bitmap.Pixel(0, height - 1) | 0xFF000000u : 0;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      uint32_t p = bitmap.Pixel(x, y) | 0xFF000000u;  // the bitmaps of glyphs carry no alpha
      line[x] = transparent && p == key ? 0u : p;
    }
  }
  return QPixmap::fromImage(image);
}

QPixmap PixmapOf(const TIcon& icon) {
  if (icon.Empty()) return QPixmap();
  QPixmap p;
  const auto& data = icon.Data();
  p.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<uint>(data.size()), "ICO");
  return p;
}

}  // namespace QtLook
