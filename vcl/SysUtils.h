// Text and number routines of the class library, and its exception classes.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

std::string IntToStr(long long value);

// The decimal separator of the user's number format: taken the first time it is asked
// for from the locale that the environment names for numbers (LC_ALL, else LC_NUMERIC,
// else LANG), through the toolkit's own locale data, so a locale need not be installed on
// the system for its separator to count; tests may set it.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// A number format handed to a conversion in place of the user's.
struct TFormatSettings {
    char DecimalSeparator = '.';
};

// Converts a number text: leading and trailing blanks, an optional sign, digits with at
// most one decimal separator (DecimalSeparator()), an optional exponent. Anything else,
// an empty text or a value out of the double range throws EConvertError.
double StrToFloat(const std::string& text);
// The same with the decimal separator of the given format.
double StrToFloat(const std::string& text, const TFormatSettings& format);

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(const std::string& text, const std::string& oldPattern,
                          const std::string& newPattern, int flags);

// Drops leading and trailing characters whose code is 32 or less.
std::string Trim(const std::string& text);

// Case-insensitive comparison under the user's locale; 0 when equal, <0 or >0 otherwise.
int AnsiCompareText(const std::string& a, const std::string& b);

// File names: the absolute path of a file (against the working folder), the folder part of
// a path, and the user's home folder.
std::string ExpandFileName(const std::string& fileName);
std::string ExtractFileDir(const std::string& fileName);
std::string GetHomePath();

// The time now in ISO 8601 in UTC ("2026-12-17T05:31:00Z").
std::string NowISO8601();
// An ISO 8601 time in the user's time zone, written in the toolkit's date format
// ("dd.MM.yyyy HH:mm" gives "17.12.2026 06:31"); empty for a text that is no such time.
std::string FormatISO8601(const std::string& format, const std::string& iso8601);
