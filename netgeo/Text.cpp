#include "netgeo/Text.h"

#include <charconv>
#include <cstdint>

namespace netgeo {

namespace {

// Letters for U+00C0..U+017F; '?' marks a character spelled with two letters or none.
constexpr std::string_view latinLetters =
    "AAAA?A?CEEEEIIIIDNOOOO?xOUUU?Y??aaaa?a?ceeeeiiiidnoooo??ouuu?y?y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkqLlLlLlL"
    "lLlNnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

std::string_view transliterate(char32_t c) {
    switch (c) {
    case 0xA0:
        return " ";
    case 0xC4:
        return "Ae";
    case 0xC6:
        return "AE";
    case 0xD6:
        return "Oe";
    case 0xDC:
        return "Ue";
    case 0xDE:
        return "Th";
    case 0xDF:
        return "ss";
    case 0xE4:
        return "ae";
    case 0xE6:
        return "ae";
    case 0xF6:
        return "oe";
    case 0xFC:
        return "ue";
    case 0xFE:
        return "th";
    case 0x132:
        return "IJ";
    case 0x133:
        return "ij";
    case 0x152:
        return "OE";
    case 0x153:
        return "oe";
    default:
        break;
    }
    if (c >= 0xC0 && c < 0xC0 + latinLetters.size())
        return latinLetters.substr(c - 0xC0, 1);
    return "?";
}

// Decodes one UTF-8 sequence at text[pos]; advances pos. Broken input yields U+FFFD and
// moves on by one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    constexpr char32_t invalid = 0xFFFD;
    const auto lead = static_cast<unsigned char>(text[pos]);
    int length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        ++pos;
        return invalid;
    }
    if (pos + static_cast<std::size_t>(length) > text.size()) {
        ++pos;
        return invalid;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return invalid;
        }
        c = c << 6 | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(length);
    return c;
}

// Printable ASCII without a colon, not starting or ending with a blank: already safe.
bool isClean(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E || c == ':')
            return false;
    }
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

} // namespace

std::string sanitize(std::string_view utf8) {
    if (isClean(utf8))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = decodeUtf8(utf8, pos);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            continue;
        if (c == ':')
            out += '?';
        else if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += transliterate(c);
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    out.erase(out.find_last_not_of(' ') + 1);
    out.erase(0, first);
    return out;
}

std::string formatCoordinate(double degrees) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    if (text == "-0.00")
        text = "0.00";
    return text;
}

std::string quote(std::string_view word) {
    constexpr std::size_t maxQuoted = 40;
    if (word.size() <= maxQuoted)
        return '"' + sanitize(word) + '"';
    return '"' + sanitize(word.substr(0, maxQuoted)) + "...\"";
}

} // namespace netgeo
