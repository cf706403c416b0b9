// Colours, fonts, bitmaps and icons as the controls and their resources use them.
#pragma once

#include "Classes.h"
#include "Streams.h"
#include "TypInfo.h"

#include <cstdint>
#include <vector>

RTL_EXCEPTION(EInvalidGraphic, Exception)

// ---------------------------------------------------------------------------------------------
// Colours: $00BBGGRR for a fixed colour; $FF0000nn for the system colour with index nn.

using TColor = int32_t;
VCL_TYPE_ALIAS(TColor)

constexpr TColor SysColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index)); }

constexpr TColor clScrollBar = SysColor(0x00);
constexpr TColor clBackground = SysColor(0x01);
constexpr TColor clActiveCaption = SysColor(0x02);
constexpr TColor clInactiveCaption = SysColor(0x03);
constexpr TColor clMenu = SysColor(0x04);
constexpr TColor clWindow = SysColor(0x05);
constexpr TColor clWindowFrame = SysColor(0x06);
constexpr TColor clMenuText = SysColor(0x07);
constexpr TColor clWindowText = SysColor(0x08);
constexpr TColor clCaptionText = SysColor(0x09);
constexpr TColor clActiveBorder = SysColor(0x0A);
constexpr TColor clInactiveBorder = SysColor(0x0B);
constexpr TColor clAppWorkSpace = SysColor(0x0C);
constexpr TColor clHighlight = SysColor(0x0D);
constexpr TColor clHighlightText = SysColor(0x0E);
constexpr TColor clBtnFace = SysColor(0x0F);
constexpr TColor clBtnShadow = SysColor(0x10);
constexpr TColor clGrayText = SysColor(0x11);
constexpr TColor clBtnText = SysColor(0x12);
constexpr TColor clInactiveCaptionText = SysColor(0x13);
constexpr TColor clBtnHighlight = SysColor(0x14);
constexpr TColor cl3DDkShadow = SysColor(0x15);
constexpr TColor cl3DLight = SysColor(0x16);
constexpr TColor clInfoText = SysColor(0x17);
constexpr TColor clInfoBk = SysColor(0x18);
constexpr TColor clHotLight = SysColor(0x1A);
constexpr TColor clGradientActiveCaption = SysColor(0x1B);
constexpr TColor clGradientInactiveCaption = SysColor(0x1C);
constexpr TColor clMenuHighlight = SysColor(0x1D);
constexpr TColor clMenuBar = SysColor(0x1E);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The $00BBGGRR value of a colour; system colours take the classic Windows scheme.
TColor ColorToRGB(TColor color);
// Colour names ("clBtnFace") and back, as resources write them; false when unknown.
bool ColorToIdent(TColor color, AnsiString& ident);
bool IdentToColor(const AnsiString& ident, TColor& color);
// A pixel's 0xAARRGGBB form and a colour's $00BBGGRR form.
constexpr TColor ArgbToColor(uint32_t argb) {
  return static_cast<TColor>(((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
}
constexpr uint32_t ColorToArgb(TColor rgb) {
  uint32_t c = static_cast<uint32_t>(rgb);
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Fonts.

VCL_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
VCL_SET(TFontStyles, TFontStyle)
VCL_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed)
using TFontCharset = uint8_t;
VCL_TYPE_ALIAS(TFontCharset)
using TFontName = AnsiString;
VCL_TYPE_ALIAS(TFontName)

constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset RUSSIAN_CHARSET = 204;
constexpr TFontCharset EASTEUROPE_CHARSET = 238;
constexpr TFontCharset OEM_CHARSET = 255;
// Charset names ("RUSSIAN_CHARSET") and back, as resources write them; false when unknown.
bool CharsetToIdent(TFontCharset charset, AnsiString& ident);
bool IdentToCharset(const AnsiString& ident, TFontCharset& charset);

// Published: Charset, Color, Height, Name, Pitch, Size (not stored: Height holds it), Style.
class TFont : public TPersistent {
  RTL_CLASS_INFO(TFont, TPersistent)
public:
  TFont();  // "MS Sans Serif", Height -11 (8 points at 96 dpi), clWindowText, DEFAULT_CHARSET

  const TFontName& Name() const { return FName; }
  void SetName(const TFontName& name);  // an empty name is ignored
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t height);
  int32_t Size() const;  // points: -Height * 72 / PixelsPerInch, rounded
  void SetSize(int32_t points);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset charset);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch pitch);
  int32_t PixelsPerInch = 96;

  // Copies every attribute from a TFont, then notifies once; anything else raises
  // EConvertError "Cannot assign a %s to a %s".
  void Assign(const TPersistent* source) override;
  bool operator==(const TFont& other) const;

  // Called after any change (not for a write of the value already held).
  TNotifyEvent OnChange;

protected:
  void Changed();

private:
  TFontName FName = "MS Sans Serif";
  int32_t FHeight = -11;
  TColor FColor = clWindowText;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontStyles FStyle;
  TFontPitch FPitch = fpDefault;
};

// ---------------------------------------------------------------------------------------------
// Graphics.

class TGraphic : public TPersistent {
  RTL_CLASS_INFO(TGraphic, TPersistent)
public:
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Reads the image from the stream's position to its end; bad data raises EInvalidGraphic and
  // leaves the graphic as it was.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) const = 0;
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName) const;

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool on);

  TNotifyEvent OnChange;

protected:
  void Changed();
  // The image as a resource's "Data" stores it.
  void DefineProperties(TFiler& filer) override;
  virtual void ReadData(TStream& stream);

private:
  bool FTransparent = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// A bitmap: Width x Height pixels as 0xAARRGGBB, rows top down. Loads Windows BMP data (1, 4, 8,
// 16, 24 and 32 bits per pixel, with palettes, bottom-up or top-down, uncompressed or with bit
// fields) and keeps the loaded data as its cached image until the pixels change or FreeImage.
class TBitmap : public TGraphic {
  RTL_CLASS_INFO(TBitmap, TGraphic)
public:
  TBitmap() = default;

  bool Empty() const override { return FWidth == 0 || FHeight == 0; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int width) { SetSize(width, FHeight); }
  void SetHeight(int height) { SetSize(FWidth, height); }
  // New pixels are black; kept pixels stay where they were. A negative size raises EInvalidGraphic.
  void SetSize(int width, int height);
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat format);

  // Pixels by position; outside the image, Pixel gives 0 and SetPixel does nothing.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t argb);
  const std::vector<uint32_t>& Pixels() const { return FPixels; }
  const uint32_t* ScanLine(int y) const;  // EInvalidGraphic outside the image

  // The lower-left pixel's colour ($00BBGGRR); clDefault for an empty bitmap.
  TColor TransparentColor() const;

  // Copies the image of a TBitmap (or none: the bitmap becomes empty); anything else raises
  // EConvertError "Cannot assign a %s to a %s" and leaves the bitmap as it was.
  void Assign(const TPersistent* source) override;

  void LoadFromStream(TStream& stream) override;
  // The cached image when there is one, else the pixels as a 24-bit (32-bit for pf32bit) BMP.
  void SaveToStream(TStream& stream) const override;
  // A bitmap resource of the program (vu_resources), by name; EResNotFound when there is none.
  void LoadFromResourceName(const AnsiString& name);

  // Keeps the image only as its memory form (the cached BMP data), building it when needed.
  void Dormant();
  // Releases the cached image; the pixels stay.
  void FreeImage();
  bool HasCachedImage() const { return !FCachedImage.empty(); }

protected:
  void ReadData(TStream& stream) override;  // a 32-bit size, then BMP data of that size

private:
  void Modified();  // pixels changed: the cached image no longer matches
  std::vector<uint8_t> Encode() const;
  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  std::vector<uint32_t> FPixels;
  std::vector<uint8_t> FCachedImage;
};

// Decodes BMP file data (with its 14-byte file header) into pixels; EInvalidGraphic on bad data.
struct TDecodedBitmap {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB, rows top down
};
TDecodedBitmap DecodeBmp(const uint8_t* data, std::size_t size);

// An icon: the data of an .ico file, its first image's size, and a handle value that stands for
// it while it is not empty.
class TIcon : public TGraphic {
  RTL_CLASS_INFO(TIcon, TGraphic)
public:
  TIcon() = default;

  bool Empty() const override { return FData.empty(); }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  const std::vector<uint8_t>& Data() const { return FData; }
  // 0 while empty; otherwise a number unique to this icon object's current image.
  uintptr_t Handle() const;

  // Copies the image of a TIcon (or none: empty); anything else raises "Cannot assign a %s to a %s".
  void Assign(const TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;  // EInvalidGraphic for data that is no icon
  void SaveToStream(TStream& stream) const override;
  // An icon resource of the program, by name ("MAINICON"); EResNotFound when there is none.
  void LoadFromResourceName(const AnsiString& name);

private:
  void SetData(std::vector<uint8_t> data, int width, int height);
  std::vector<uint8_t> FData;
  int FWidth = 0;
  int FHeight = 0;
  mutable uintptr_t FHandle = 0;
};
