// TFormatSettings: the locale's conventions for numbers, money and dates, in the shape
// the formatting routines (Format, FormatFloat, FormatDateTime) consume. docs/locale.md
// lists where each field comes from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace didu {

struct TFormatSettings {
  // Separators and names are UTF-8 text and may be longer than one byte (a narrow
  // no-break space, a multi-character currency symbol). An empty ThousandSeparator means
  // the locale does not group digits.
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";

  std::string CurrencyString = "\u00A4";
  // Placement of the currency string: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 0;
  // Negative amounts: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$",
  // 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)",
  // 15 "(1 $)".
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;

  // Date-time patterns in FormatDateTime's letters ("/" and ":" stand for the separators).
  std::string ShortDateFormat = "mm/dd/yyyy";
  std::string LongDateFormat = "dddd, dd mmmm yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";

  std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};
  // Sunday first.
  std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

  // Two-digit years are taken within this many years before or after the current one.
  uint16_t TwoDigitYearCenturyWindow = 50;

  // Culture-neutral settings; the member initialisers above hold the same values.
  static const TFormatSettings& Invariant();

  // The settings of a named locale, as newlocale(3) knows it, without touching the
  // process's global locale. An empty name means the user's locale from the environment
  // (LC_ALL, then LC_NUMERIC / LC_MONETARY / LC_TIME, then LANG). The invariant values
  // stand in for the categories that are C or POSIX, and for every category when the
  // locale cannot be created.
  static TFormatSettings Create(std::string_view ALocaleName = {});
};

// The user's locale, read once on first use.
const TFormatSettings& FormatSettings();

}  // namespace didu
