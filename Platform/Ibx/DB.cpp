/*
 * Holds the values that go into SQL statements and come back from them, and converts between text,
 * integers, floats and blobs on reading. A parameter or field keeps its value in a variant, and
 * each getter looks at which alternative is present; Null reads as zero or as empty text. Narrow
 * integer reads go through the 64-bit ones and then a range check, so a value that does not fit
 * raises instead of being cut. A parameter list owns its parameters and finds them by name.
 */
#include "DB.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The whole trimmed text must be one number: " +42 " gives 42, while "12a", an empty text and a
// number beyond 64 bits raise EConvertError.
int64_t TextToInt64(const AnsiString& s) {
  AnsiString t = Trim(s);
  int64_t v = 0;
  const char* b = t.data();
  const char* e = b + t.size();
  // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over here.
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  if (t.empty() || ec != std::errc() || p != e)
    throw EConvertError(Format("'%s' is not a valid integer value", s));
  return v;
}

int32_t CheckedInt32(int64_t v, const AnsiString& what) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EConvertError(Format("'%s' is not a valid integer value", what));
  return static_cast<int32_t>(v);
}

void CheckBlobType(const AnsiString& name, TFieldType blobType) {
  if (blobType != ftBlob && blobType != ftMemo && blobType != ftGraphic)
    throw EDatabaseError(Format("Parameter '%s': a stream loads only into a blob", name));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

AnsiString TParam::AsString() const {
  if (auto* s = std::get_if<AnsiString>(&FValue)) return *s;
  if (auto* i = std::get_if<int64_t>(&FValue)) return AnsiString(std::to_string(*i));
  if (IsBlob()) {
    std::span<const uint8_t> b = BlobData();
    return AnsiString(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return AnsiString();
}

void TParam::SetAsString(const AnsiString& v) {
  FDataType = ftString;
  FValue = v;
}

int64_t TParam::AsLargeInt() const {
  if (auto* i = std::get_if<int64_t>(&FValue)) return *i;
  if (auto* s = std::get_if<AnsiString>(&FValue)) return TextToInt64(*s);
  if (IsNull()) return 0;
  // Text, integer and Null have been dealt with above, so only a blob gets here.
  throw EDatabaseError(Format("Parameter '%s' holds a blob, not an integer", FName));
}

int32_t TParam::AsInteger() const {
  int64_t v = AsLargeInt();
  return CheckedInt32(v, AnsiString(std::to_string(v)));
}

void TParam::SetAsInteger(int32_t v) {
  FDataType = ftInteger;
  FValue = int64_t(v);
}

void TParam::SetAsLargeInt(int64_t v) {
  FDataType = ftLargeint;
  FValue = v;
}

void TParam::LoadFromStream(TStream* stream, TFieldType blobType) {
  if (!stream) throw EDatabaseError(Format("Parameter '%s': no stream to load from", FName));
  CheckBlobType(FName, blobType);
  // The content is built before either member changes, so a failure while building it leaves the
  // old kind and value in place.
  FValue = std::make_shared<const TStreamContent>(*stream);
  FDataType = blobType;
}

void TParam::SetBlobData(TBlobData data, TFieldType blobType) {
  CheckBlobType(FName, blobType);
  FValue = std::make_shared<const TStreamContent>(std::move(data));
  FDataType = blobType;
}

std::span<const uint8_t> TParam::BlobData() const {
  if (const TStreamContent* c = BlobContent()) return c->Bytes();
  return {};
}

const TStreamContent* TParam::BlobContent() const {
  if (auto* b = std::get_if<std::shared_ptr<const TStreamContent>>(&FValue)) return b->get();
  return nullptr;
}

// The name is left alone, so a value can move between parameters of different names. A source that
// is not a TParam is left to the base class.
void TParam::Assign(const TPersistent* source) {
  if (auto* p = dynamic_cast<const TParam*>(source)) {
    FDataType = p->FDataType;
    FValue = p->FValue;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------

TParam* TParams::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
  return FItems[static_cast<std::size_t>(index)].get();
}

TParam* TParams::FindParam(const AnsiString& name) const {
  for (auto& p : FItems)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TParam* TParams::ParamByName(const AnsiString& name) const {
  TParam* p = FindParam(name);
  if (!p) throw EDatabaseError(Format("Parameter '%s' not found", name));
  return p;
}

TParam* TParams::CreateParam(const AnsiString& name) {
  FItems.push_back(std::make_unique<TParam>(name));
  return FItems.back().get();
}

void TParams::AssignValues(const TParams& source) {
  // Parameters without a namesake in the source keep their values. If the source has duplicates,
  // the first one found supplies the value.
  for (auto& p : FItems)
    if (TParam* s = source.FindParam(p->Name())) p->Assign(s);
}

// ---------------------------------------------------------------------------------------------

int64_t TField::AsLargeInt() const {
  if (auto* i = std::get_if<int64_t>(&FValue)) {
    if (FScale >= 0) return *i;
    // A scaled decimal rounds half away from zero to its integer part.
    int64_t div = 1;
    // 10^18 is the largest power of ten that fits int64_t, hence the limit of 18 steps.
    for (int k = 0; k < -FScale && k < 18; ++k) div *= 10;
    int64_t q = *i / div, r = *i % div;
    // With scale -2, 12350 gives q = 123 and r = 50; twice 50 reaches 100, so the result is 124.
    // For -12350 it is -124.
    if (2 * (r < 0 ? -r : r) >= div) q += (*i < 0 ? -1 : 1);
    return q;
  }
  if (auto* d = std::get_if<double>(&FValue)) {
    double r = std::round(*d);
    // Written as a negated range test so that NaN fails too. The limits lie just inside 2^63,
    // about 9.22e18, which keeps the cast defined.
    if (!(r >= -9.2e18 && r <= 9.2e18)) throw EConvertError(Format("'%s' is not a valid integer value", AsString()));
    return static_cast<int64_t>(r);
  }
  if (auto* s = std::get_if<AnsiString>(&FValue)) return TextToInt64(*s);
  return 0;
}

int32_t TField::AsInteger() const {
  int64_t v = AsLargeInt();
  return CheckedInt32(v, AsString());
}

AnsiString TField::AsString() const {
  if (auto* s = std::get_if<AnsiString>(&FValue)) return *s;
  if (auto* d = std::get_if<double>(&FValue)) return FormatGeneral(*d, 15, FormatSettings.DecimalSeparator);
  if (auto* i = std::get_if<int64_t>(&FValue)) {
    if (FScale >= 0) return AnsiString(std::to_string(*i));
    // Adding 1 before negating avoids overflow for the smallest int64_t, whose magnitude only the
    // unsigned type can hold.
    std::string digits = std::to_string(*i < 0 ? -(*i + 1) + 1ULL : static_cast<unsigned long long>(*i));
    std::size_t frac = static_cast<std::size_t>(-FScale);
    // Zeros are added until one digit stands before the separator: 5 with scale -2 becomes "005",
    // then "0.05" where the separator is a point.
    if (digits.size() <= frac) digits.insert(0, frac + 1 - digits.size(), '0');
    digits.insert(digits.size() - frac, 1, FormatSettings.DecimalSeparator);
    return AnsiString((*i < 0 ? "-" : "") + digits);
  }
  return AnsiString();
}
