#include "vcl/SysUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QString>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace {

std::atomic<char> separator{0};

char LocaleSeparator() {
    // The user's numeric locale, as the environment names it.
    const QString decimal = QLocale::system().decimalPoint();
    if (decimal.size() == 1 && decimal.at(0).unicode() < 128)
        return static_cast<char>(decimal.at(0).unicode());
    return '.';
}

bool IsBlank(char c) {
    return c == ' ';
}

} // namespace

std::string IntToStr(long long value) {
    return std::to_string(value);
}

char DecimalSeparator() {
    char current = separator.load();
    if (current == 0) {
        current = LocaleSeparator();
        separator.store(current);
    }
    return current;
}

void SetDecimalSeparator(char value) {
    separator.store(value);
}

double StrToFloat(const std::string& text) {
    return StrToFloat(text, TFormatSettings{DecimalSeparator()});
}

double StrToFloat(const std::string& text, const TFormatSettings& format) {
    const auto fail = [&]() -> double {
        throw EConvertError("'" + text + "' ist kein gültiger Gleitkommawert");
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    const char sep = format.DecimalSeparator;

    // Validate the shape and build a C-locale copy for strtod.
    std::string plain;
    std::size_t i = begin;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        plain += text[i++];
    int digits = 0;
    bool separatorSeen = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            plain += c;
            ++digits;
        } else if (c == sep && !separatorSeen) {
            plain += '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return fail();
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            plain += text[i++];
        int exponentDigits = 0;
        for (; i < end && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++exponentDigits)
            plain += text[i];
        if (exponentDigits == 0)
            return fail();
    }
    if (i != end)
        return fail();

    // strtod follows LC_NUMERIC; the copy uses '.', so read it in the C locale.
    locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    errno = 0;
    char* stop = nullptr;
    const double value = strtod_l(plain.c_str(), &stop, c_locale);
    const bool overflow = errno == ERANGE && std::isinf(value);
    freelocale(c_locale);
    if (overflow || stop != plain.c_str() + plain.size())
        return fail();
    return value;
}

std::string StringReplace(const std::string& text, const std::string& oldPattern,
                          const std::string& newPattern, int flags) {
    if (oldPattern.empty())
        return text;
    const bool all = (flags & rfReplaceAll) != 0;
    const bool ignoreCase = (flags & rfIgnoreCase) != 0;
    const auto matchesAt = [&](std::size_t pos) {
        for (std::size_t k = 0; k < oldPattern.size(); ++k) {
            char a = text[pos + k];
            char b = oldPattern[k];
            if (ignoreCase) {
                a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
                b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
            }
            if (a != b)
                return false;
        }
        return true;
    };
    std::string result;
    std::size_t pos = 0;
    bool replaced = false;
    while (pos < text.size()) {
        if ((all || !replaced) && pos + oldPattern.size() <= text.size() && matchesAt(pos)) {
            result += newPattern;
            pos += oldPattern.size();
            replaced = true;
        } else {
            result += text[pos++];
        }
    }
    return result;
}

std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

int AnsiCompareText(const std::string& a, const std::string& b) {
    const QString qa = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())).toCaseFolded();
    const QString qb = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())).toCaseFolded();
    if (qa == qb)
        return 0;
    const int order = QString::localeAwareCompare(qa, qb);
    return order != 0 ? order : (qa < qb ? -1 : 1);
}

std::string ExpandFileName(const std::string& fileName) {
    return QFileInfo(QString::fromStdString(fileName)).absoluteFilePath().toStdString();
}

std::string ExtractFileDir(const std::string& fileName) {
    return QFileInfo(QString::fromStdString(fileName)).path().toStdString();
}

std::string GetHomePath() {
    return QDir::homePath().toStdString();
}

std::string NowISO8601() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

std::string FormatISO8601(const std::string& format, const std::string& iso8601) {
    const QDateTime time = QDateTime::fromString(QString::fromStdString(iso8601), Qt::ISODate);
    return time.toLocalTime().toString(QString::fromStdString(format)).toStdString();
}
