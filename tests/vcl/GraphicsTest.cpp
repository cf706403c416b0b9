// Colours, fonts, bitmaps (BMP decoding, damaged data, copies, the cached image) and icons.
#include "Graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// A BMP writer for the fixtures: every field under the test's control.

struct BmpSpec {
  // The cases below fill this struct by position, so the order of the fields matters. A width of 5
  // gives rows that need padding at the depths used, except at 32 bits: 15 bytes at 24 bits are
  // padded to 16.
  int Width = 5;
  int Height = 3;  // negative: rows top down
  int BitCount = 24;
  uint32_t Compression = 0;
  // 12 writes the short core header, 40 puts any masks behind the header, and a larger size holds
  // them inside it.
  int HeaderSize = 40;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB
  // Written as it stands and not derived from Palette. Zero means the full table for the bit
  // depth, so such a spec has to bring 2, 16 or 256 entries.
  uint32_t ColorsUsed = 0;
  std::vector<uint32_t> Masks;  // R, G, B[, A] for bit fields
};

// Appends the low bytes of x, lowest first: 0x1234 in two bytes becomes 34 12. At most four bytes,
// since a shift by 32 is undefined.
void Put(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Asks raw for the stored value of each pixel, with y counted from the top whatever the row order.
// The header block and the pixels are built first, because the file header in front of them holds
// their sizes.
std::vector<uint8_t> MakeBmp(const BmpSpec& s, const std::function<uint32_t(int x, int y)>& raw) {
  int rows = s.Height < 0 ? -s.Height : s.Height;
  std::vector<uint8_t> info;
  if (s.HeaderSize == 12) {
    Put(info, 12, 4);
    Put(info, static_cast<uint32_t>(s.Width), 2);
    Put(info, static_cast<uint32_t>(s.Height), 2);
    Put(info, 1, 2);
    Put(info, static_cast<uint32_t>(s.BitCount), 2);
  } else {
    Put(info, static_cast<uint32_t>(s.HeaderSize), 4);
    Put(info, static_cast<uint32_t>(s.Width), 4);
    // A negative height keeps its two's complement form: -3 is stored as 0xFFFFFFFD.
    Put(info, static_cast<uint32_t>(s.Height), 4);
    Put(info, 1, 2);
    Put(info, static_cast<uint32_t>(s.BitCount), 2);
    Put(info, s.Compression, 4);
    Put(info, 0, 4);
    Put(info, 2835, 4);
    Put(info, 2835, 4);
    Put(info, s.ColorsUsed, 4);
    Put(info, 0, 4);
    if (s.HeaderSize > 40) {
      // Four masks are written here whatever Masks holds, absent ones as zero, so a header larger
      // than 40 must have at least 56 bytes. With 108, the loop below adds 52 zero bytes.
      for (int i = 0; i < 4; ++i) Put(info, i < static_cast<int>(s.Masks.size()) ? s.Masks[static_cast<std::size_t>(i)] : 0, 4);
      while (static_cast<int>(info.size()) < s.HeaderSize) info.push_back(0);
    } else {
      for (uint32_t m : s.Masks) Put(info, m, 4);  // the masks follow a 40-byte header
    }
  }
  // Lowest byte first turns 0x00RRGGBB into B, G, R and a spare byte, which the entries of a core
  // header do not have.
  for (uint32_t c : s.Palette) Put(info, c, s.HeaderSize == 12 ? 3 : 4);
  std::vector<uint8_t> pixels;
  // Rows are padded to whole groups of 32 bits. Five pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 groups, thus 16 bytes.
  std::size_t stride = ((static_cast<std::size_t>(s.Width) * static_cast<std::size_t>(s.BitCount) + 31) / 32) * 4;
  for (int r = 0; r < rows; ++r) {
    // With a positive height the bottom row is stored first: of three rows, r = 0 holds y = 2.
    int y = s.Height < 0 ? r : rows - 1 - r;
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < s.Width; ++x) {
      uint32_t v = raw(x, y);
      std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(s.BitCount);
      if (s.BitCount < 8) {
        // The leftmost pixel takes the highest bits. At 4 bits, x = 0 is shifted by 4 and x = 1 by
        // 0. A value wider than BitCount would spill into its neighbour.
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (v << (8 - s.BitCount - bit % 8)));
      } else {
        for (int b = 0; b < s.BitCount / 8; ++b) row[bit / 8 + static_cast<std::size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
      }
    }
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> out{'B', 'M'};
  Put(out, static_cast<uint32_t>(14 + info.size() + pixels.size()), 4);
  Put(out, 0, 4);
  // The pixels start right behind the header block, with 14 bytes of file header in front of it.
  Put(out, static_cast<uint32_t>(14 + info.size()), 4);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

void LoadBytes(TGraphic& g, const std::vector<uint8_t>& data) {
  TMemoryStream s;
  // An empty vector may have a null data pointer, so nothing is written and the graphic is given a
  // stream of size zero.
  if (!data.empty()) s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  // Writing leaves the position at the end, where the load would find no data.
  s.SetPosition(0);
  g.LoadFromStream(s);
}

std::vector<uint8_t> SaveBytes(const TGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(s);
  return ReadWholeStream(s);
}

// Blue is 255 - i, so no two entries are alike up to 256. From i = 7 on, i * 37 passes 255 and
// runs into the top byte: entry 7 is 0x01037DF8. The decoder has to ignore that byte, and Opaque
// overwrites it in the expected colour.
std::vector<uint32_t> Palette(int n) {
  std::vector<uint32_t> p;
  for (int i = 0; i < n; ++i) p.push_back(static_cast<uint32_t>((i * 37) << 16 | (i * 91 % 256) << 8 | (255 - i)));
  return p;
}

struct DecodeCase {
  const char* Name;
  BmpSpec Spec;
  // Gives the value as stored in the file: a palette index, a packed 16-bit value or the bytes of
  // a colour.
  std::function<uint32_t(int, int)> Raw;
  std::function<uint32_t(int, int)> Expected;  // 0xAARRGGBB
  TPixelFormat Format;
};

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

TEST(Bitmap, DecodesEveryBitDepthAndRowOrder) {
  // The lambdas in the table refer to these palettes and to rgb, so all of them have to be
  // declared before it and live as long.
  auto pal2 = Palette(2), pal16 = Palette(16), pal7 = Palette(7), pal4 = Palette(4);
  // The largest parts are 200, 160 and 120, so none runs into the next. Pixel (1, 2) is 0x32A03C.
  auto rgb = [](int x, int y) { return static_cast<uint32_t>((x * 50) << 16 | (y * 80) << 8 | (x + y) * 20); };
  // Two rules show only in the values. A 32-bit image whose alpha bytes are all zero is read as
  // opaque, but once some are set they are taken as stored, so column 0 of the alpha case stays at
  // alpha 0. In the v4 case the masks reorder the bytes: pixel (1, 1) is stored as 0x11462880 and
  // read as 0x80284611.
  const DecodeCase cases[] = {
      {"1 bit", {5, 3, 1, 0, 40, pal2, 0, {}}, [](int x, int y) { return uint32_t((x + y) % 2); },
       [&](int x, int y) { return Opaque(pal2[static_cast<std::size_t>((x + y) % 2)]); }, pf1bit},
      {"4 bit", {5, 3, 4, 0, 40, pal16, 0, {}}, [](int x, int y) { return uint32_t((x + 2 * y) % 16); },
       [&](int x, int y) { return Opaque(pal16[static_cast<std::size_t>((x + 2 * y) % 16)]); }, pf4bit},
      {"8 bit, 7 colours used", {5, 3, 8, 0, 40, pal7, 7, {}}, [](int x, int y) { return uint32_t((x * y) % 7); },
       [&](int x, int y) { return Opaque(pal7[static_cast<std::size_t>((x * y) % 7)]); }, pf8bit},
      {"8 bit, index beyond the palette is black", {5, 3, 8, 0, 40, pal4, 4, {}},
       [](int x, int) { return uint32_t(x == 4 ? 200 : x); },
       [&](int x, int) { return x == 4 ? 0xFF000000u : Opaque(pal4[static_cast<std::size_t>(x)]); }, pf8bit},
      {"8 bit, core header", {5, 3, 8, 0, 12, Palette(256), 0, {}}, [](int x, int y) { return uint32_t(x + 10 * y); },
       [](int x, int y) { return Opaque(Palette(256)[static_cast<std::size_t>(x + 10 * y)]); }, pf8bit},
      {"16 bit 5-5-5", {5, 3, 16, 0, 40, {}, 0, {}}, [](int x, int y) { return uint32_t(x << 10 | y << 5 | 31); },
       [](int x, int y) {
         // Spreads 0..31 over 0..255 with rounding: 4 gives (1020 + 15) / 31 = 33, and 31 gives
         // 255.
         auto s = [](int v) { return static_cast<uint32_t>((v * 255 + 15) / 31); };
         return 0xFF000000u | s(x) << 16 | s(y) << 8 | 255u;
       },
       pf16bit},
      {"16 bit 5-6-5 bit fields", {5, 3, 16, 3, 40, {}, 0, {0xF800, 0x07E0, 0x001F}},
       [](int x, int y) { return uint32_t(31 << 11 | (y * 20) << 5 | x); },
       [](int x, int y) {
         // Green has six bits here, so it is scaled by 63: y = 1 stores 20 and gives (5100 + 31) /
         // 63 = 81.
         return 0xFF000000u | 255u << 16 | static_cast<uint32_t>((y * 20 * 255 + 31) / 63) << 8 |
                static_cast<uint32_t>((x * 255 + 15) / 31);
       },
       pf16bit},
      {"24 bit bottom up", {5, 3, 24, 0, 40, {}, 0, {}}, rgb, [&](int x, int y) { return Opaque(rgb(x, y)); }, pf24bit},
      {"24 bit top down", {5, -3, 24, 0, 40, {}, 0, {}}, rgb, [&](int x, int y) { return Opaque(rgb(x, y)); }, pf24bit},
      {"32 bit without alpha", {5, 3, 32, 0, 40, {}, 0, {}}, rgb, [&](int x, int y) { return Opaque(rgb(x, y)); },
       pf32bit},
      {"32 bit with alpha", {5, 3, 32, 0, 40, {}, 0, {}},
       [&](int x, int y) { return static_cast<uint32_t>(x * 60) << 24 | rgb(x, y); },
       [&](int x, int y) { return static_cast<uint32_t>(x * 60) << 24 | rgb(x, y); }, pf32bit},
      {"32 bit, v4 header with an alpha mask", {5, 3, 32, 3, 108, {}, 0, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}},
       [](int x, int y) { return uint32_t(x * 40) << 8 | uint32_t(y * 70) << 16 | 0x11u << 24 | 0x80u; },
       [](int x, int y) { return 0x80000000u | uint32_t(x * 40) << 16 | uint32_t(y * 70) << 8 | 0x11u; }, pf32bit},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap b;
    LoadBytes(b, MakeBmp(c.Spec, c.Raw));
    ASSERT_EQ(b.Width(), 5);
    // The top-down case stores -3 and must report 3 as well.
    ASSERT_EQ(b.Height(), 3);
    EXPECT_EQ(b.PixelFormat(), c.Format);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(b.Pixel(x, y), c.Expected(x, y)) << x << "," << y;
  }
}

// 150 bytes: 14 + 40 of headers, 64 of palette from offset 54, and four rows of 8 bytes from
// offset 118. The last byte is row padding, and a file without it still counts as cut.
std::vector<uint8_t> SampleBmp8() {
  return MakeBmp({7, 4, 8, 0, 40, Palette(16), 16, {}}, [](int x, int y) { return uint32_t((x + y) % 16); });
}

// 78 bytes: 54 of headers and two rows of 9 bytes padded to 12. The data ends with the last row,
// so every cut takes something away.
std::vector<uint8_t> SampleBmp24() {
  return MakeBmp({3, 2, 24, 0, 40, {}, 0, {}}, [](int x, int y) { return uint32_t(x * 0x102030 + y * 0x40); });
}

// A bitmap holding a known 2 x 2 image, to see that a failed load leaves it as it was.
void Prime(TBitmap& b) {
  b.SetSize(2, 2);
  b.SetPixel(0, 0, 0xFF112233);
  b.SetPixel(1, 1, 0xFF445566);
}

void ExpectPrimed(const TBitmap& b) {
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF112233u);
  EXPECT_EQ(b.Pixel(1, 1), 0xFF445566u);
}

TEST(Bitmap, DataCutAtAnyPointFailsCleanly) {
  for (const auto& sample : {SampleBmp8(), SampleBmp24()}) {
    // Starts at 1 because empty data is no error: it empties the bitmap.
    for (std::size_t cut = 1; cut < sample.size(); ++cut) {
      SCOPED_TRACE(cut);
      TBitmap b;
      Prime(b);
      std::vector<uint8_t> part(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_THROW(LoadBytes(b, part), EInvalidGraphic);
      ExpectPrimed(b);
    }
  }
}

struct Damage {
  const char* Name;
  // Counted from the start of the file. The info header begins at 14, which puts the width at 18,
  // the height at 22, the planes at 26, the bit count at 28, the compression at 30 and the colour
  // count at 46.
  std::size_t Offset;
  int Bytes;
  uint32_t Value;
};

TEST(Bitmap, SizesAndOffsetsPointingOutsideTheDataFailCleanly) {
  const std::vector<uint8_t> sample = SampleBmp8();
  // In the sample the header ends at 54, the palette at 118 and the file at 150, so pixel offsets
  // 20 and 60 point into the header and the palette. The smallest height has no positive
  // counterpart in 32 bits, so it cannot simply be negated. The huge sizes must be refused before
  // they are multiplied or used to allocate memory.
  const Damage cases[] = {
      {"signature", 0, 2, 0x4E42},
      {"pixel offset past the end", 10, 4, static_cast<uint32_t>(sample.size() + 1)},
      {"pixel offset far out", 10, 4, 0x7FFFFFFF},
      {"pixel offset inside the header", 10, 4, 20},
      {"pixel offset inside the palette", 10, 4, 60},
      {"header size past the end", 14, 4, 0xFFFFFFF0},
      {"header size unknown", 14, 4, 20},
      {"zero width", 18, 4, 0},
      {"negative width", 18, 4, 0xFFFFFFFF},
      {"huge width", 18, 4, 0x7FFFFFFF},
      {"zero height", 22, 4, 0},
      {"huge height", 22, 4, 0x7FFFFFFF},
      {"smallest height", 22, 4, 0x80000000},
      {"two planes", 26, 2, 2},
      {"7 bits per pixel", 28, 2, 7},
      {"run-length compression", 30, 4, 1},
      {"bit fields at 8 bits", 30, 4, 3},
      {"more colours than 8 bits hold", 46, 4, 257},
      {"colour count far out", 46, 4, 0xFFFFFFFF},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.Name);
    // A fresh copy for each case, so that exactly one field is damaged at a time.
    std::vector<uint8_t> data = sample;
    for (int i = 0; i < d.Bytes; ++i) data[d.Offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(d.Value >> (8 * i));
    TBitmap b;
    Prime(b);
    EXPECT_THROW(LoadBytes(b, data), EInvalidGraphic);
    ExpectPrimed(b);
  }
}

TEST(Bitmap, BitFieldMasksCutShortFail) {
  std::vector<uint8_t> data = MakeBmp({2, 1, 32, 3, 40, {}, 0, {}}, [](int, int) { return 0u; });
  // Leaves 4 of the 12 bytes that three masks need behind the 40-byte header.
  data.resize(14 + 40 + 4);
  // Moves the pixel offset to the new end, 58, so that it does not point past the data and the
  // short masks are what fails.
  data[10] = static_cast<uint8_t>(data.size());
  TBitmap b;
  EXPECT_THROW(LoadBytes(b, data), EInvalidGraphic);
  EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, KeepsTheLoadedDataAsItsCachedImage) {
  const std::vector<uint8_t> sample = SampleBmp8();
  TBitmap b;
  LoadBytes(b, sample);
  EXPECT_TRUE(b.HasCachedImage());
  // While the cached image is there, saving gives back the loaded bytes unchanged instead of
  // encoding the pixels.
  EXPECT_EQ(SaveBytes(b), sample);

  b.FreeImage();
  EXPECT_FALSE(b.HasCachedImage());
  // With the cache gone the file is encoded from the pixels. Its bytes differ from the sample, but
  // it decodes to the same image.
  std::vector<uint8_t> encoded = SaveBytes(b);
  EXPECT_NE(encoded, sample);
  TBitmap again;
  LoadBytes(again, encoded);
  EXPECT_EQ(again.Pixels(), b.Pixels());

  b.Dormant();
  EXPECT_TRUE(b.HasCachedImage());
  EXPECT_EQ(b.Width(), 7);  // the pixels stay
  b.SetPixel(0, 0, 0xFFFFFFFF);
  // A changed pixel has to drop the cached image, or the next save would write the old picture.
  EXPECT_FALSE(b.HasCachedImage());
  TBitmap changed;
  LoadBytes(changed, SaveBytes(b));
  EXPECT_EQ(changed.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST(Bitmap, Keeps32BitImagesWithTheirAlphaWhenSaved) {
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetSize(3, 2);
  // Half-transparent red: saving with fewer than 32 bits would lose the 0x80.
  b.SetPixel(2, 1, 0x80FF0000);
  TBitmap copy;
  LoadBytes(copy, SaveBytes(b));
  EXPECT_EQ(copy.PixelFormat(), pf32bit);
  EXPECT_EQ(copy.Pixel(2, 1), 0x80FF0000u);
}

TEST(Bitmap, AnEmptyBitmapSavesNothingAndNothingLoadsEmpty) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_TRUE(SaveBytes(b).empty());
  // The image put in first shows that loading zero bytes clears the bitmap, while damaged data
  // leaves it alone.
  Prime(b);
  LoadBytes(b, {});
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.TransparentColor(), clDefault);
}

TEST(Bitmap, AssignCopiesWithoutAliasing) {
  TBitmap source;
  LoadBytes(source, SampleBmp24());
  TBitmap copy;
  int changes = 0;
  copy.OnChange = [&](TObject*) { ++changes; };
  copy.Assign(&source);
  // The number of notifications is left open; a font, by contrast, promises exactly one.
  EXPECT_GE(changes, 1);
  EXPECT_EQ(copy.Pixels(), source.Pixels());
  EXPECT_EQ(SaveBytes(copy), SaveBytes(source));
  // One write on each side: neither the source nor the copy may change pixels that the other one
  // sees.
  source.SetPixel(0, 0, 0xFF000001);
  EXPECT_NE(copy.Pixel(0, 0), 0xFF000001u);
  copy.SetPixel(1, 1, 0xFF000002);
  EXPECT_NE(source.Pixel(1, 1), 0xFF000002u);

  // Assigning a bitmap to itself must not clear it before copying.
  copy.Assign(&copy);
  EXPECT_EQ(copy.Width(), 3);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

TEST(Bitmap, AssignFromWhatItCannotCopyFailsAndKeepsTheImage) {
  TBitmap b;
  Prime(b);
  TFont font;
  try {
    b.Assign(&font);
    // Reached only when Assign returns without throwing.
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TFont to a TBitmap");
  }
  TIcon icon;
  // An icon is a graphic too, but a common base class is not enough for a copy.
  EXPECT_THROW(b.Assign(&icon), EConvertError);
  ExpectPrimed(b);
}

TEST(Bitmap, TransparentColourIsTheLowerLeftPixel) {
  TBitmap b;
  // Rows count from the top, so y = 2 of three is the bottom one and its first pixel is the lower
  // left.
  LoadBytes(b, MakeBmp({4, 3, 24, 0, 40, {}, 0, {}}, [](int x, int y) { return x == 0 && y == 2 ? 0xFF00FFu : 0x00FF00u; }));
  EXPECT_EQ(b.TransparentColor(), clFuchsia);
  b.SetPixel(0, 2, 0xFF0000FF);  // blue in ARGB
  // A TColor has red in its lowest byte, unlike ARGB. Fuchsia reads the same in both orders, so
  // only blue shows that the bytes are swapped.
  EXPECT_EQ(b.TransparentColor(), clBlue);
}

TEST(Bitmap, SizesAndScanLines) {
  TBitmap b;
  Prime(b);
  // Resizing keeps the pixels common to both sizes and fills new ones with opaque black. The
  // second row, with its pixel at (1, 1), is lost.
  b.SetSize(3, 1);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF112233u);
  EXPECT_EQ(b.Pixel(2, 0), 0xFF000000u);
  EXPECT_EQ(b.ScanLine(0)[0], 0xFF112233u);
  // A row outside the image throws, while reading a pixel outside gives 0.
  EXPECT_THROW(b.ScanLine(1), EInvalidGraphic);
  EXPECT_THROW(b.SetSize(-1, 1), EInvalidGraphic);
  EXPECT_EQ(b.Pixel(-1, 0), 0u);
  b.SetPixel(7, 7, 1);  // outside: ignored
}

// ---------------------------------------------------------------------------------------------
// Fonts.

TEST(Font, HasThePlatformsDefaults) {
  TFont f;
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_EQ(f.Height(), -11);
  EXPECT_EQ(f.Size(), 8);
  EXPECT_EQ(f.Color(), clWindowText);
  EXPECT_EQ(f.Charset(), DEFAULT_CHARSET);
  EXPECT_TRUE(f.Style().Empty());
  EXPECT_EQ(f.Pitch(), fpDefault);
  f.SetSize(10);
  // Heights are negative and count pixels at 96 per inch, sizes count points: 10 * 96 / 72 = 13.3
  // gives -13, and back from -11, 11 * 72 / 96 = 8.25 gives 8.
  EXPECT_EQ(f.Height(), -13);
}

TEST(Font, AssignCopiesEveryAttributeAndNotifiesOnce) {
  TFont source;
  source.SetName("Arial");
  source.SetHeight(-14);
  source.SetColor(clRed);
  source.SetCharset(RUSSIAN_CHARSET);
  source.SetStyle({fsBold, fsUnderline});
  source.SetPitch(fpFixed);
  TFont f;
  int changes = 0;
  f.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &f);
    ++changes;
  };
  f.Assign(&source);
  // Six attributes change but the handler runs once, so Assign must not notify for each of them.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(f == source);
  source.SetName("Courier");
  EXPECT_EQ(f.Name(), "Arial");
  f.SetColor(clRed);  // the value held: no notification
  EXPECT_EQ(changes, 1);
  f.SetName("");  // an empty name is ignored
  EXPECT_EQ(f.Name(), "Arial");
}

// Unlike a bitmap, which null empties, a font refuses null and keeps its attributes.
TEST(Font, AssignFromNothingOrAnotherClassFails) {
  TFont f;
  f.SetName("Arial");
  try {
    f.Assign(nullptr);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a nil to a TFont");
  }
  TBitmap b;
  try {
    f.Assign(&b);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBitmap to a TFont");
  }
  EXPECT_EQ(f.Name(), "Arial");
}

TEST(Font, PublishesItsAttributes) {
  TFont f;
  // A set is given as its element names with commas between them, without brackets.
  SetPropValue(&f, "Style", Variant("fsBold,fsStrikeOut"));
  EXPECT_EQ(f.Style(), (TFontStyles{fsBold, fsStrikeOut}));
  SetPropValue(&f, "Charset", Variant(int32_t(RUSSIAN_CHARSET)));
  EXPECT_EQ(GetPropValue(&f, "Charset").AsInteger(), 204);
  EXPECT_EQ(GetPropValue(&f, "Pitch").AsString(), "fpDefault");
  EXPECT_EQ(GetPropInfo(&f, "Color")->PropType->Name, "TColor");
  // A charset is one byte; 256 has to be refused, not cut down to 0.
  EXPECT_THROW(SetPropValue(&f, "Charset", Variant(int32_t(256))), ERangeError);
}

// ---------------------------------------------------------------------------------------------
// Icons.

std::vector<uint8_t> SampleIcon(int width) {
  // These 40 bytes are filler and no real image, so loading must check the directory without
  // decoding the picture.
  std::vector<uint8_t> image(40, 0x11);
  std::vector<uint8_t> d;
  Put(d, 0, 2);
  Put(d, 1, 2);
  Put(d, 1, 2);
  // The directory has one byte each for width and height, in which 0 stands for 256.
  d.push_back(static_cast<uint8_t>(width));
  d.push_back(static_cast<uint8_t>(width));
  Put(d, 0, 2);
  Put(d, 1, 2);
  Put(d, 32, 2);
  Put(d, static_cast<uint32_t>(image.size()), 4);
  // The image follows the 6-byte header and one 16-byte entry, at offset 22. The whole file has 62
  // bytes.
  Put(d, 22, 4);
  d.insert(d.end(), image.begin(), image.end());
  return d;
}

TEST(Icon, LoadsIconDataAndGivesAHandle) {
  TIcon icon;
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(icon.Handle(), 0u);
  LoadBytes(icon, SampleIcon(16));
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_EQ(icon.Height(), 16);
  EXPECT_NE(icon.Handle(), 0u);
  // Repeated calls give the same handle instead of making a new one each time.
  EXPECT_EQ(icon.Handle(), icon.Handle());
  EXPECT_EQ(SaveBytes(icon), SampleIcon(16));

  TIcon copy;
  copy.Assign(&icon);
  EXPECT_EQ(copy.Data(), icon.Data());
  EXPECT_NE(copy.Handle(), 0u);
  // The copy has a handle of its own, so the two icons do not depend on each other's lifetime.
  EXPECT_NE(copy.Handle(), icon.Handle());
  LoadBytes(icon, SampleIcon(0));
  EXPECT_EQ(icon.Width(), 256);
  EXPECT_EQ(copy.Width(), 16);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.Handle(), 0u);
}

TEST(Icon, DamagedDataFailsAndKeepsTheIcon) {
  const std::vector<uint8_t> sample = SampleIcon(32);
  std::vector<std::vector<uint8_t>> bad;
  // Every proper prefix except the empty one, from 1 to 61 bytes.
  for (std::size_t cut = 1; cut < sample.size(); ++cut) bad.emplace_back(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(cut));
  auto patched = [&](std::size_t offset, uint8_t value) {
    std::vector<uint8_t> d = sample;
    d[offset] = value;
    return d;
  };
  bad.push_back(patched(2, 2));     // a cursor, no icon
  bad.push_back(patched(4, 0));     // no images
  // 200 entries would need 6 + 200 * 16 = 3206 bytes.
  bad.push_back(patched(4, 200));   // directory past the end
  bad.push_back(patched(18, 2));    // image offset inside the directory
  // Byte 21 is the highest of the offset field, so the offset becomes 0x7F000016.
  bad.push_back(patched(21, 0x7F)); // image offset far out
  bad.push_back(patched(17, 0x7F)); // image size far out
  for (const auto& data : bad) {
    SCOPED_TRACE(data.size());
    TIcon icon;
    LoadBytes(icon, SampleIcon(16));
    EXPECT_THROW(LoadBytes(icon, data), EInvalidGraphic);
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(icon.Data(), SampleIcon(16));
  }
  TIcon icon;
  TBitmap bitmap;
  EXPECT_THROW(icon.Assign(&bitmap), EConvertError);
}

// ---------------------------------------------------------------------------------------------
// Colours.

TEST(Colour, SystemColoursAreTheirIndexWithTheHighByteSet) {
  // The low byte is the system colour's index, the high byte 0xFF tells it from a plain colour.
  EXPECT_EQ(static_cast<uint32_t>(clInfoBk), 0xFF000018u);
  EXPECT_EQ(static_cast<uint32_t>(clBtnFace), 0xFF00000Fu);
  EXPECT_EQ(static_cast<uint32_t>(clWindow), 0xFF000005u);
  EXPECT_EQ(static_cast<uint32_t>(clWindowText), 0xFF000008u);
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  // Blue is the highest of the three bytes: full red and green with blue 0xE1 make a light yellow.
  EXPECT_EQ(ColorToRGB(clInfoBk), 0xE1FFFF);
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  // An index without a colour gives black.
  EXPECT_EQ(ColorToRGB(SysColor(0x7F)), 0);
  // Red and blue change places and the alpha is dropped; the way back always sets it to FF.
  EXPECT_EQ(ArgbToColor(0xFF123456), 0x563412);
  EXPECT_EQ(ColorToArgb(0x563412), 0xFF123456u);
}

TEST(Colour, NamesGoBothWays) {
  const TColor colours[] = {clBtnFace, clInfoBk, clWindow, clWindowText, clRed, clNone, clDefault, clMenuBar};
  for (TColor c : colours) {
    AnsiString name;
    ASSERT_TRUE(ColorToIdent(c, name)) << c;
    TColor back = 0;
    // The upper-case name must be found as well, so the lookup ignores case.
    ASSERT_TRUE(IdentToColor(UpperCase(name), back));
    EXPECT_EQ(back, c);
  }
  AnsiString name;
  EXPECT_FALSE(ColorToIdent(0x123456, name));
  TColor c;
  EXPECT_FALSE(IdentToColor("clNotAColour", c));
  TFontCharset cs = 0;
  EXPECT_TRUE(IdentToCharset("russian_charset", cs));
  EXPECT_EQ(cs, RUSSIAN_CHARSET);
  EXPECT_TRUE(CharsetToIdent(DEFAULT_CHARSET, name));
  EXPECT_EQ(name, "DEFAULT_CHARSET");
}

}  // namespace
