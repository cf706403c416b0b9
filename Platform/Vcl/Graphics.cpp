/*
 * Holds the colour and charset name tables, the font object, and the bitmap and icon classes with
 * their file formats. A load runs from a file, resource or form stream through LoadFromStream,
 * which checks the bytes before the object's own fields change, and a save writes them back. A
 * bitmap keeps two forms of its image: the decoded 32-bit pixels, and the encoded bytes they came
 * from or were last encoded to. An edit of the pixels must drop the encoded bytes, or the next
 * save would write the old picture. Objects report changes through OnChange, fired after the new
 * state is stored.
 */
#include "Graphics.h"

#include "Resources.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Colours.

namespace {

// A TColor holds red in the lowest byte and blue in the third, so Rgb(10, 36, 106) is 0x6A240A.
// The bitmap pixels below use the reverse order, with blue lowest, so the two must not be mixed
// without a conversion.
constexpr TColor Rgb(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

// The classic Windows scheme, by system colour index.
constexpr TColor SysColors[] = {
    Rgb(212, 208, 200), Rgb(58, 110, 165),  Rgb(10, 36, 106),   Rgb(128, 128, 128), Rgb(212, 208, 200),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 255, 255),
    Rgb(212, 208, 200), Rgb(212, 208, 200), Rgb(128, 128, 128), Rgb(10, 36, 106),   Rgb(255, 255, 255),
    Rgb(212, 208, 200), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(212, 208, 200),
    Rgb(255, 255, 255), Rgb(64, 64, 64),    Rgb(212, 208, 200), Rgb(0, 0, 0),       Rgb(255, 255, 225),
    Rgb(181, 181, 181), Rgb(0, 0, 128),     Rgb(166, 202, 240), Rgb(192, 192, 192), Rgb(49, 106, 197),
    Rgb(236, 233, 216),
};

// One row serves both directions of the lookup, so a colour added here can be written and read
// back by name.
struct TColorName {
  TColor Color;
  const char* Name;
};

constexpr TColorName ColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

}  // namespace

// A negative value marks a system colour whose low byte is the index into SysColors; other values
// are returned as they are. The table has 31 entries, so an index of 31 or more gives 0, which is
// black.
TColor ColorToRGB(TColor color) {
  if (color >= 0) return color;
  unsigned index = static_cast<uint32_t>(color) & 0xFF;
  return index < std::size(SysColors) ? SysColors[index] : 0;
}

// Needs an exact match of the value: a system colour is found under its own name, not under that
// of a plain colour that looks the same. When it returns false, ident is left as it was, so the
// caller must have another way to write the number.
bool ColorToIdent(TColor color, AnsiString& ident) {
  for (const TColorName& c : ColorNames)
    if (c.Color == color) {
      ident = c.Name;
      return true;
    }
  return false;
}

// Letter case doesn't matter here, and color is left untouched when the name is unknown.
bool IdentToColor(const AnsiString& ident, TColor& color) {
  for (const TColorName& c : ColorNames)
    if (SameText(ident, c.Name)) {
      color = c.Color;
      return true;
    }
  return false;
}

namespace {

struct TCharsetName {
  TFontCharset Charset;
  const char* Name;
};

constexpr TCharsetName CharsetNames[] = {
    {0, "ANSI_CHARSET"},        {1, "DEFAULT_CHARSET"},     {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},        {128, "SHIFTJIS_CHARSET"},  {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},     {134, "GB2312_CHARSET"},    {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},     {162, "TURKISH_CHARSET"},   {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},    {178, "ARABIC_CHARSET"},    {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"},   {222, "THAI_CHARSET"},      {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

}  // namespace

bool CharsetToIdent(TFontCharset charset, AnsiString& ident) {
  for (const TCharsetName& c : CharsetNames)
    if (c.Charset == charset) {
      ident = c.Name;
      return true;
    }
  return false;
}

// The reverse of CharsetToIdent over the same table, ignoring letter case; charset changes only on
// success.
bool IdentToCharset(const AnsiString& ident, TFontCharset& charset) {
  for (const TCharsetName& c : CharsetNames)
    if (SameText(ident, c.Name)) {
      charset = c.Charset;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Fonts.

TFont::TFont() = default;

// The setters call this after storing the value and only when it differs from the old one, so a
// handler reads the new state and setting an equal value again inside it doesn't recurse.
void TFont::Changed() {
  if (OnChange) OnChange(this);
}

void TFont::SetName(const TFontName& name) {
  // An empty name is ignored, not stored, so the font keeps the name it had.
  if (name.empty() || name == FName) return;
  FName = name;
  Changed();
}

void TFont::SetHeight(int32_t height) {
  if (height == FHeight) return;
  FHeight = height;
  Changed();
}

// Points are derived from the stored height, with the sign turned round: a height of -11 at 96
// pixels per inch gives 11 * 72 / 96 = 8.25, so 8. A positive height therefore gives a negative
// size. A resolution of zero or less gives 0, which avoids the division.
int32_t TFont::Size() const {
  if (PixelsPerInch <= 0) return 0;
  return static_cast<int32_t>(std::lround(-static_cast<double>(FHeight) * 72.0 / PixelsPerInch));
}

// Only the height is kept, as a negative number: 8 points at 96 pixels per inch is 10.67, stored
// as -11. Going through SetHeight means that a size which rounds to the present height fires no
// change.
void TFont::SetSize(int32_t points) {
  SetHeight(static_cast<int32_t>(-std::lround(static_cast<double>(points) * PixelsPerInch / 72.0)));
}

void TFont::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Changed();
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset == FCharset) return;
  FCharset = charset;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == FStyle) return;
  FStyle = style;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == FPitch) return;
  FPitch = pitch;
  Changed();
}

// Copies the fields directly and fires one change at the end, so a handler never sees a
// half-copied font. OnChange itself isn't copied: it belongs to the owner of each font.
void TFont::Assign(const TPersistent* source) {
  if (auto* f = dynamic_cast<const TFont*>(source)) {
    if (f == this) return;
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FCharset = f->FCharset;
    FStyle = f->FStyle;
    FPitch = f->FPitch;
    // Size depends on this as well as on the height, so without it the copy could report another
    // point size than its source.
    PixelsPerInch = f->PixelsPerInch;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

// PixelsPerInch isn't compared, so two fonts of equal height count as equal even when their point
// sizes differ.
bool TFont::operator==(const TFont& o) const {
  return FName == o.FName && FHeight == o.FHeight && FColor == o.FColor && FCharset == o.FCharset &&
         FStyle == o.FStyle && FPitch == o.FPitch;
}

VCL_PUBLISHED(TFont) {
  Property("Charset", &TFont::Charset, &TFont::SetCharset, TypeInfo_TFontCharset());
  Property("Color", &TFont::Color, &TFont::SetColor, TypeInfo_TColor());
  Property("Height", &TFont::Height, &TFont::SetHeight);
  Property("Name", &TFont::Name, &TFont::SetName, TypeInfo_TFontName());
  Property("Pitch", &TFont::Pitch, &TFont::SetPitch);
  // Size can be read from a form's resource but isn't written, since Height already carries the
  // same value without the rounding to whole points.
  Property("Size", &TFont::Size, &TFont::SetSize).Stored(false);
  Property("Style", &TFont::Style, &TFont::SetStyle);
}

// ---------------------------------------------------------------------------------------------
// Graphics.

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

void TGraphic::SetTransparent(bool on) {
  if (on == FTransparent) return;
  FTransparent = on;
  Changed();
}

void TGraphic::LoadFromFile(const AnsiString& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const AnsiString& fileName) const {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

void TGraphic::DefineProperties(TFiler& filer) {
  // The handler captures this object, so the filer must use it while the graphic is alive. Only a
  // reader is given for the property.
  filer.DefineBinaryProperty("Data", [this](TStream& s) { ReadData(s); });
}

void TGraphic::ReadData(TStream& stream) { LoadFromStream(stream); }

namespace {

// Takes everything from the current position to the end, so a caller with more data behind the
// image must cut the image out first, as TBitmap::ReadData does. A position past the end counts as
// no data.
std::vector<uint8_t> ReadRest(TStream& stream) {
  int64_t size = stream.Size() - stream.Position();
  std::vector<uint8_t> data(static_cast<std::size_t>(std::max<int64_t>(size, 0)));
  if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

// These helpers build numbers byte by byte, lowest first, so they work at any address and on any
// host byte order. They check no bounds: the caller must have made sure that the bytes exist.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Never returns, so the checks in DecodeBmp can go on without an else branch.
[[noreturn]] void BadBitmap(const char* why) {
  throw EInvalidGraphic(Format("Bitmap image is not valid: %s", AnsiString(why)));
}

// One colour channel of a bit-fields pixel, scaled to 0..255.
struct TChannel {
  // Shift is the position of the mask's lowest set bit and Max is the largest value the channel
  // can hold. For 0x7C00 they are 10 and 31.
  uint32_t Mask = 0;
  unsigned Shift = 0;
  uint32_t Max = 0;
  explicit TChannel(uint32_t mask) : Mask(mask) {
    // An empty mask has no set bit, so the search for the lowest one below would not end.
    if (!mask) return;
    while (!((mask >> Shift) & 1)) ++Shift;
    Max = mask >> Shift;
  }
  uint32_t Get(uint32_t px) const {
    if (!Mask) return 0;
    // Adding half of Max rounds to nearest: 16 of 31 gives (16 * 255 + 15) / 31 = 132. The product
    // is 64-bit because a wide mask times 255 doesn't fit in 32 bits.
    return static_cast<uint32_t>((static_cast<uint64_t>((px & Mask) >> Shift) * 255 + Max / 2) / Max);
  }
};

}  // namespace

// Checks the whole layout before any pixel is read and throws EInvalidGraphic on the first fault.
// The result has its top row first and one 0xAARRGGBB value per pixel, whatever the order and
// depth in the file.
TDecodedBitmap DecodeBmp(const uint8_t* data, std::size_t size) {
  constexpr std::size_t FileHeader = 14;
  if (size < FileHeader + 4) BadBitmap("too short");
  if (data[0] != 'B' || data[1] != 'M') BadBitmap("no bitmap signature");
  uint64_t offBits = U32(data + 10);
  uint64_t headerSize = U32(data + 14);
  if (headerSize != 12 && headerSize < 40) BadBitmap("unknown header");
  if (FileHeader + headerSize > size) BadBitmap("header cut short");
  const uint8_t* h = data + FileHeader;

  int64_t width, height;
  unsigned planes, bitCount;
  uint32_t compression = 0, colorsUsed = 0;
  std::size_t entrySize = 4;
  // The 12-byte header has 16-bit unsigned sizes and palette entries of three bytes instead of
  // four. It has no compression field, so that stays 0.
  if (headerSize == 12) {
    width = U16(h + 4);
    height = U16(h + 6);
    planes = U16(h + 8);
    bitCount = U16(h + 10);
    entrySize = 3;
  } else {
    width = static_cast<int32_t>(U32(h + 4));
    height = static_cast<int32_t>(U32(h + 8));
    planes = U16(h + 12);
    bitCount = U16(h + 14);
    compression = U32(h + 16);
    colorsUsed = U32(h + 32);
  }
  bool topDown = height < 0;
  // A negative height means that the rows are stored from the top down. Negating in 64 bits keeps
  // even the lowest 32-bit height valid.
  int64_t rows = topDown ? -height : height;
  if (width <= 0 || rows <= 0) BadBitmap("bad size");
  if (planes != 1) BadBitmap("bad plane count");
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    BadBitmap("unsupported bit count");
  constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32)))
    BadBitmap("unsupported compression");

  uint64_t tableStart = FileHeader + headerSize;
  uint32_t masks[4] = {0, 0, 0, 0};
  // Without masks in the file, 16-bit pixels have five bits for each colour, with the top bit
  // unused, and 32-bit pixels have eight.
  if (bitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bitCount == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  if (compression == BI_BITFIELDS) {
    const uint8_t* m;
    if (headerSize == 40) {
      if (tableStart + 12 > size) BadBitmap("colour masks cut short");
      m = data + tableStart;
      // The three masks sit between the 40-byte header and whatever follows, so the pixel data
      // must start after them too.
      tableStart += 12;
    } else {
      m = h + 40;
    }
    masks[0] = U32(m);
    masks[1] = U32(m + 4);
    masks[2] = U32(m + 8);
    if (headerSize >= 56) masks[3] = U32(h + 52);
  }

  std::vector<uint32_t> palette;
  if (bitCount <= 8) {
    uint64_t maxColors = uint64_t(1) << bitCount;
    // Zero colours used means a full palette: 256 entries for 8 bits, which take 1024 bytes with
    // four-byte entries.
    uint64_t count = colorsUsed ? colorsUsed : maxColors;
    if (count > maxColors) BadBitmap("palette too large");
    if (tableStart + count * entrySize > size) BadBitmap("palette cut short");
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = data + tableStart + i * entrySize;
      // Entries are stored as blue, green, red. A fourth byte, when there is one, isn't used as
      // alpha: palette colours are opaque.
      palette.push_back(0xFF000000u | (static_cast<uint32_t>(e[2]) << 16) | (static_cast<uint32_t>(e[1]) << 8) | e[0]);
    }
    tableStart += count * entrySize;
  }
  if (offBits < tableStart) BadBitmap("pixel data overlaps the header");

  // Each row is padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, so (120 +
  // 31) / 32 = 4 words, or 16 bytes.
  uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
  // The first test must come before the subtraction, which would wrap round for an offset past the
  // end. The product can't overflow: width and rows come from 32-bit fields, and it stays just
  // below 2 to the 64th. Passing this also means that the pixel buffer below is only allocated for
  // an image whose data is present.
  if (offBits > size || stride * static_cast<uint64_t>(rows) > size - offBits) BadBitmap("pixel data cut short");

  TDecodedBitmap r;
  r.Width = static_cast<int>(width);
  r.Height = static_cast<int>(rows);
  r.BitCount = static_cast<int>(bitCount);
  r.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
  TChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  bool anyAlpha = false;
  for (int64_t y = 0; y < rows; ++y) {
    // Rows are normally stored from the bottom up: with 3 rows, output row 0 comes from stored row
    // 2.
    const uint8_t* row = data + offBits + static_cast<uint64_t>(topDown ? y : rows - 1 - y) * stride;
    uint32_t* out = r.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t argb;
      if (bitCount <= 8) {
        uint64_t bit = static_cast<uint64_t>(x) * bitCount;
        unsigned byte = row[bit / 8];
        // The leftmost pixel is in the highest bits. At 4 bits, pixel 0 is shifted by 4 and pixel
        // 1 by 0; at 1 bit, pixel 10 is in byte 1, shifted by 8 - 1 - 2 = 5.
        unsigned index = (byte >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        // A palette may be shorter than the index range, so an index past its end gives opaque
        // black instead of a read outside it.
        argb = index < palette.size() ? palette[index] : 0xFF000000u;
      } else if (bitCount == 24) {
        const uint8_t* p = row + x * 3;
        argb = 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      } else {
        uint32_t px = bitCount == 16 ? U16(row + x * 2) : U32(row + x * 4);
        uint32_t a = 0xFF;
        if (bitCount == 32 && compression == BI_RGB) {
          // Plain 32-bit images have no declared alpha, so the fourth byte is taken as alpha for
          // now and anyAlpha records whether some pixel really uses it. The decision can only be
          // made after the last pixel.
          a = px >> 24;
          if (a) anyAlpha = true;
        } else if (masks[3]) {
          a = alpha.Get(px);
          anyAlpha = true;
        }
        argb = (a << 24) | (red.Get(px) << 16) | (green.Get(px) << 8) | blue.Get(px);
      }
      out[x] = argb;
    }
  }
  // a 32-bit image whose fourth bytes are all zero has no alpha channel: it is opaque
  if (bitCount == 32 && compression == BI_RGB && !anyAlpha)
    for (uint32_t& p : r.Pixels) p |= 0xFF000000u;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps.

void TBitmap::Modified() {
  FCachedImage.clear();
  Changed();
}

// Keeps the part that old and new size share, from the top left corner, and fills the rest with
// opaque black. The new buffer is complete before a field changes, so a failed allocation leaves
// the bitmap as it was.
void TBitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0) throw EInvalidGraphic(Format("Invalid bitmap size %d x %d", width, height));
  if (width == FWidth && height == FHeight) return;
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
  for (int y = 0; y < std::min(height, FHeight); ++y)
    for (int x = 0; x < std::min(width, FWidth); ++x)
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          FPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(x)];
  FPixels = std::move(pixels);
  FWidth = width;
  FHeight = height;
  Modified();
}

// The pixels stay 32-bit in memory; the format only matters when they are encoded. The cached
// bytes still have the old format, so they are dropped through Modified.
void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FPixelFormat) return;
  FPixelFormat = format;
  Modified();
}

// Outside the bitmap this gives 0, a fully transparent black, and SetPixel ignores such a
// position. ScanLine throws instead, because it hands out a pointer.
uint32_t TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
  return FPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(x)];
}

void TBitmap::SetPixel(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  FPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(x)] = argb;
  // Each call drops the cached bytes and fires OnChange, so filling a large area this way notifies
  // once per pixel.
  Modified();
}

// Row 0 is the top one. The pointer goes straight into the pixel buffer, so it must not be used
// after a resize, load or assignment.
const uint32_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= FHeight) throw EInvalidGraphic(Format("Scan line index out of range (%d)", y));
  return FPixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth);
}

// The bottom left pixel decides which colour counts as transparent. An empty bitmap has no such
// pixel and gives clDefault.
TColor TBitmap::TransparentColor() const {
  if (Empty()) return clDefault;
  return ArgbToColor(Pixel(0, FHeight - 1));
}

void TBitmap::Assign(const TPersistent* source) {
  // A null source empties the bitmap but leaves its Transparent setting alone.
  if (!source) {
    FWidth = FHeight = 0;
    FPixels.clear();
    FPixelFormat = pfDevice;
    Modified();
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(source)) {
    if (b == this) return;
    FWidth = b->FWidth;
    FHeight = b->FHeight;
    FPixelFormat = b->FPixelFormat;
    FPixels = b->FPixels;
    FCachedImage = b->FCachedImage;
    // This fires a change of its own when the setting differs, so the image fields are copied
    // first and a handler sees the complete picture. OnChange then fires twice.
    SetTransparent(b->Transparent());
    // Changed, not Modified, which would clear the cached bytes just copied from the source.
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TBitmap::LoadFromStream(TStream& stream) {
  std::vector<uint8_t> data = ReadRest(stream);
  if (data.empty()) {
    Assign(nullptr);
    return;
  }
  // Decoding into a separate result first means that invalid data throws while the old image is
  // still whole.
  TDecodedBitmap d = DecodeBmp(data.data(), data.size());
  FWidth = d.Width;
  FHeight = d.Height;
  FPixels = std::move(d.Pixels);
  switch (d.BitCount) {
    case 1: FPixelFormat = pf1bit; break;
    case 4: FPixelFormat = pf4bit; break;
    case 8: FPixelFormat = pf8bit; break;
    case 16: FPixelFormat = pf16bit; break;
    case 24: FPixelFormat = pf24bit; break;
    default: FPixelFormat = pf32bit; break;
  }
  // Keeping the bytes lets an unedited image be saved exactly as it was read, including a palette
  // that Encode wouldn't produce. They can be moved because the decoded pixels don't refer to
  // them.
  FCachedImage = std::move(data);
  Changed();
}

std::vector<uint8_t> TBitmap::Encode() const {
  std::vector<uint8_t> out;
  if (Empty()) return out;
  // Every format other than pf32bit is written as 24-bit, which loses alpha. An 8-bit image that
  // has been edited therefore grows to three bytes per pixel when it is saved.
  unsigned bits = FPixelFormat == pf32bit ? 32 : 24;
  uint64_t stride = ((static_cast<uint64_t>(FWidth) * bits + 31) / 32) * 4;
  uint64_t imageSize = stride * static_cast<uint64_t>(FHeight);
  out.reserve(static_cast<std::size_t>(54 + imageSize));
  out.push_back('B');
  out.push_back('M');
  // The pixel data starts at 54: the 14-byte file header plus the 40-byte image header.
  Put32(out, static_cast<uint32_t>(54 + imageSize));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(FWidth));
  // A positive height announces rows from the bottom up, so the loop below must run from the last
  // row to the first.
  Put32(out, static_cast<uint32_t>(FHeight));
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(imageSize));
  Put32(out, 3780);  // 96 dpi
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = FHeight - 1; y >= 0; --y) {
    std::size_t start = out.size();
    for (int x = 0; x < FWidth; ++x) {
      uint32_t p = Pixel(x, y);
      out.push_back(static_cast<uint8_t>(p));
      out.push_back(static_cast<uint8_t>(p >> 8));
      out.push_back(static_cast<uint8_t>(p >> 16));
      if (bits == 32) out.push_back(static_cast<uint8_t>(p >> 24));
    }
    while (out.size() - start < stride) out.push_back(0);
  }
  return out;
}

// An empty bitmap writes nothing, and LoadFromStream turns no data back into an empty bitmap.
void TBitmap::SaveToStream(TStream& stream) const {
  std::vector<uint8_t> data = FCachedImage.empty() ? Encode() : FCachedImage;
  if (!data.empty()) stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

// In a form's resource the image follows a four-byte length, unlike in a file. It is copied to a
// stream of its own because LoadFromStream reads to the end of what it gets.
void TBitmap::ReadData(TStream& stream) {
  uint8_t sizeBytes[4];
  if (stream.Read(sizeBytes, 4) != 4) BadBitmap("size cut short");
  uint32_t size = U32(sizeBytes);
  if (size > stream.Size() - stream.Position()) BadBitmap("data shorter than its size");
  TMemoryStream part;
  part.CopyFrom(stream, size);
  // Copying leaves the position at the end, where LoadFromStream would find nothing and empty the
  // bitmap.
  part.SetPosition(0);
  LoadFromStream(part);
}

void TBitmap::LoadFromResourceName(const AnsiString& name) {
  TResourceStream stream(name, TResourceType::Bitmap);
  LoadFromStream(stream);
}

// Makes the encoded bytes ready in advance; the pixels stay in memory, so drawing and editing work
// as before.
void TBitmap::Dormant() {
  if (FCachedImage.empty()) FCachedImage = Encode();
}

// The pixels remain, so the next save encodes them afresh, and a palette image is then written as
// 24-bit.
void TBitmap::FreeImage() { FCachedImage.clear(); }

// ---------------------------------------------------------------------------------------------
// Icons.

namespace {
// Shared by all icons and atomic, so two threads can't give out the same number.
std::atomic<uintptr_t> NextIconHandle{0x10000};
}

// The handle is a unique number taken from the counter on first use, not a system object, so
// nothing has to be freed. The first is 0x10000 and the next 0x10004. An icon without data has 0.
uintptr_t TIcon::Handle() const {
  if (FData.empty()) return 0;
  if (!FHandle) FHandle = NextIconHandle.fetch_add(4);
  return FHandle;
}

void TIcon::SetData(std::vector<uint8_t> data, int width, int height) {
  FData = std::move(data);
  FWidth = width;
  FHeight = height;
  // New image data needs a new handle, so that code which compares or stores handles doesn't take
  // it for the old image.
  FHandle = 0;
  Changed();
}

void TIcon::Assign(const TPersistent* source) {
  if (!source) {
    SetData({}, 0, 0);
    return;
  }
  if (auto* i = dynamic_cast<const TIcon*>(source)) {
    if (i == this) return;
    SetData(i->FData, i->FWidth, i->FHeight);
    return;
  }
  TPersistent::Assign(source);
}

// Checks only the directory and where each image lies; the images themselves stay encoded. The
// bytes are kept whole, so SaveToStream writes back what was read.
void TIcon::LoadFromStream(TStream& stream) {
  std::vector<uint8_t> data = ReadRest(stream);
  if (data.empty()) {
    SetData({}, 0, 0);
    return;
  }
  // This always throws, so the code after a failed check isn't reached.
  auto bad = [](const char* why) { throw EInvalidGraphic(Format("Icon image is not valid: %s", AnsiString(why))); };
  if (data.size() < 6) bad("too short");
  if (U16(data.data()) != 0 || U16(data.data() + 2) != 1) bad("no icon header");
  uint64_t count = U16(data.data() + 4);
  if (count == 0) bad("no images");
  // A 6-byte header is followed by 16 bytes per image: with two images the directory ends at 38,
  // and no image may start before that.
  uint64_t dirEnd = 6 + 16 * count;
  if (dirEnd > data.size()) bad("directory cut short");
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = data.data() + 6 + 16 * i;
    uint64_t bytes = U32(e + 8), offset = U32(e + 12);
    // The offset is compared with the size before it is subtracted, so the remaining length can't
    // wrap round.
    if (bytes == 0 || offset < dirEnd || offset > data.size() || bytes > data.size() - offset)
      bad("image outside the data");
  }
  // The size is that of the first directory entry, even when others are larger. One byte can't
  // hold 256, so 0 stands for it.
  int w = data[6] ? data[6] : 256;
  int h = data[7] ? data[7] : 256;
  // The size was read from data in the lines before, which must stay ahead of the move.
  SetData(std::move(data), w, h);
}

void TIcon::SaveToStream(TStream& stream) const {
  if (!FData.empty()) stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TIcon::LoadFromResourceName(const AnsiString& name) {
  TResourceStream stream(name, TResourceType::Icon);
  LoadFromStream(stream);
}
