// Text, number and date conversions of the run-time library, under FormatSettings.
#pragma once

#include "Currency.h"
#include "SysUtils.h"

#include <cstdint>

using TDateTime = double;  // days since 1899-12-30; the fraction is the time of day

// ---------------------------------------------------------------------------------------------
// Integers. Leading spaces and tabs, an optional sign, then decimal digits or $ and hex digits
// ("12", " -7", "$FF", "-$1a"); trailing blanks and anything else are refused, and so is a
// magnitude beyond the type's range, in either base.
// Failure: EConvertError "'%s' is not a valid integer value".

int32_t StrToInt(const AnsiString& s);
bool TryStrToInt(const AnsiString& s, int32_t& value);
int64_t StrToInt64(const AnsiString& s);
bool TryStrToInt64(const AnsiString& s, int64_t& value);
AnsiString IntToStr(int32_t v);
AnsiString IntToStr(int64_t v);
AnsiString IntToStr(uint32_t v);

// ---------------------------------------------------------------------------------------------
// Floating point. [blanks][sign]digits[sep digits][E[sign]digits][blanks], sep being
// FormatSettings.DecimalSeparator; no thousands separators, no INF or NAN.
// Failure: EConvertError "'%s' is not a valid floating point value".

Extended StrToFloat(const AnsiString& s);
bool TryStrToFloat(const AnsiString& s, Extended& value);
bool TryStrToFloat(const AnsiString& s, double& value);  // also false beyond the double range
// The general form with 15 significant digits ("0.1", "1E20", "-2.5"), rounded half away from
// zero; "INF", "-INF" and "NAN" for the values that have no digits.
AnsiString FloatToStr(Extended v);

// Numeric patterns: 0 # . , E+ E- e+ e- 'quoted' "quoted", and up to three sections
// positive;negative;zero. Digits are taken to 15 significant places, then rounded half away
// from zero to the pattern's decimals. An empty pattern, infinity and NaN give FloatToStr.
AnsiString FormatFloat(const AnsiString& format, Extended v);

// The locale's decimal number for a Currency value: [blanks][sign]digits with thousands
// separators[sep digits][blanks], rounded to four decimals, ties to even.
enum class TCurrencyParse { Ok, Mismatch, Overflow };
TCurrencyParse ParseLocaleCurrency(const AnsiString& s, Currency& value);

// ---------------------------------------------------------------------------------------------
// Booleans. A number first (any value but zero is true), then FormatSettings.TrueBoolStr and
// FalseBoolStr in any letter case. Failure: EConvertError "'%s' is not a valid boolean value".

bool StrToBool(const AnsiString& s);
bool TryStrToBool(const AnsiString& s, bool& value);
// With useBoolStrs the true or false word; without, the platform's "-1" and "0".
AnsiString BoolToStr(bool b, bool useBoolStrs = false);

// ---------------------------------------------------------------------------------------------
// Dates and times. A Date value counts days since 1899-12-30; before that day the integral part
// is negative and the fraction still counts forward from midnight.

constexpr int MSecsPerDay = 24 * 60 * 60 * 1000;
constexpr int DateDelta = 693594;  // days from 0001-01-01 to 1899-12-31

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
// Failures: EConvertError "Invalid argument to date encode" and "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime date);  // 1 Sunday .. 7 Saturday

// Date texts: two or three numbers split by DateSeparator, in the order of ShortDateFormat
// (day, month and year by their first appearance); two numbers are day and month of the
// current year; a year of one or two digits falls in the TwoDigitYearCenturyWindow.
// Time texts: hour[:min[:sec[<DecimalSeparator>msec]]] with TimeSeparator, optionally
// followed or preceded by TimeAMString/TimePMString (or AM/PM) in any letter case.
// Blanks between the parts and at both ends are allowed.
// Failures: EConvertError "'%s' is not a valid date", "... time", "... date and time".
TDateTime StrToDate(const AnsiString& s);
TDateTime StrToTime(const AnsiString& s);
TDateTime StrToDateTime(const AnsiString& s);  // a date, a date then a time, or a time alone
bool TryStrToDate(const AnsiString& s, TDateTime& value);
bool TryStrToTime(const AnsiString& s, TDateTime& value);
bool TryStrToDateTime(const AnsiString& s, TDateTime& value);

AnsiString DateToStr(TDateTime d);      // ShortDateFormat
AnsiString TimeToStr(TDateTime t);      // LongTimeFormat
AnsiString DateTimeToStr(TDateTime dt); // ShortDateFormat, then LongTimeFormat unless midnight

// Date-time patterns, letters in any case: c d dd ddd dddd ddddd dddddd m mm mmm mmmm
// (minutes right after h or hh) yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / :
// 'quoted' "quoted"; any other character stands for itself. An empty pattern is "c".
AnsiString FormatDateTime(const AnsiString& format, TDateTime dt);
