#include "vcl/HtmlFrames.h"

#include "vcl/SysUtils.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        c = Lower(c);
    return lowered;
}

// Elements whose contents are text up to their end tag, never markup.
bool IsRawText(const std::string& name) {
    for (const char* raw :
         {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})
        if (name == raw)
            return true;
    return false;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes the character references of an attribute value that a URL may hold: the named
// ones of markup (&amp; &lt; &gt; &quot; &apos;) and numeric ones; others stay as written.
std::string DecodeReferences(std::string_view value) {
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        const std::size_t semicolon = value.find(';', i + 1);
        if (semicolon == std::string_view::npos || semicolon - i > 10) {
            out += value[i++];
            continue;
        }
        const std::string name = Lowered(value.substr(i + 1, semicolon - i - 1));
        std::optional<std::uint32_t> code;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            std::uint32_t number = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                if (digit < 0 || number > 0x10FFFF) {
                    ok = false;
                    break;
                }
                number = number * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            if (ok)
                code = number;
        }
        if (!code) {
            out += value[i++];
            continue;
        }
        AppendUtf8(out, *code);
        i = semicolon + 1;
    }
    return out;
}

// What a tag's attributes say of the frame it may be.
struct TagEnd {
    bool Closed = false;            // its ">" came; false when the page ends inside the tag
    std::optional<std::string> Src; // its src attribute, when it has one
};

// Reads one tag from just after its name to just after its ">": the attributes, the
// first occurrence of each name counting.
class TagReader {
public:
    explicit TagReader(std::string_view html) : html_(html) {}

    // From position i (after the tag name); when the tag is closed, i is past the ">".
    TagEnd ReadSrc(std::size_t& i) const {
        TagEnd tag;
        const std::size_t n = html_.size();
        while (true) {
            while (i < n && (IsSpace(html_[i]) || html_[i] == '/'))
                ++i;
            if (i >= n)
                return {};
            if (html_[i] == '>') {
                ++i;
                tag.Closed = true;
                return tag;
            }
            // The name: a leading "=" belongs to it.
            const std::size_t nameStart = i++;
            while (i < n && !IsSpace(html_[i]) && html_[i] != '/' && html_[i] != '>' &&
                   html_[i] != '=')
                ++i;
            const std::string name = Lowered(html_.substr(nameStart, i - nameStart));
            while (i < n && IsSpace(html_[i]))
                ++i;
            std::string_view value;
            if (i < n && html_[i] == '=') {
                ++i;
                while (i < n && IsSpace(html_[i]))
                    ++i;
                if (i >= n)
                    return {};
                if (html_[i] == '"' || html_[i] == '\'') {
                    const std::size_t close = html_.find(html_[i], i + 1);
                    if (close == std::string_view::npos)
                        return {};
                    value = html_.substr(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    const std::size_t valueStart = i;
                    while (i < n && !IsSpace(html_[i]) && html_[i] != '>')
                        ++i;
                    value = html_.substr(valueStart, i - valueStart);
                }
            }
            if (name == "src" && !tag.Src)
                tag.Src = Trim(DecodeReferences(value));
        }
    }

private:
    std::string_view html_;
};

// Position just after "</name" ends a raw-text element: the end tag's name is followed by
// a blank, "/" or ">"; npos when the element runs to the end of the page.
std::size_t EndOfRawText(std::string_view html, std::size_t from, const std::string& name) {
    std::size_t i = from;
    while ((i = html.find("</", i)) != std::string_view::npos) {
        const std::size_t after = i + 2 + name.size();
        if (after <= html.size() && Lowered(html.substr(i + 2, name.size())) == name &&
            (after == html.size() || IsSpace(html[after]) || html[after] == '/' ||
             html[after] == '>'))
            return after;
        i += 2;
    }
    return std::string_view::npos;
}

} // namespace

std::vector<std::string> FrameSources(const std::string& page) {
    const std::string_view html(page);
    const std::size_t n = html.size();
    const TagReader tags(html);
    std::vector<std::string> sources;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        ++i;
        if (html.substr(i, 3) == "!--") {
            // A comment; "<!-->" and "<!--->" are empty ones.
            std::size_t body = i + 3;
            if (html.substr(body, 1) == ">")
                i = body + 1;
            else if (html.substr(body, 2) == "->")
                i = body + 2;
            else if (const std::size_t end = html.find("-->", body); end != std::string_view::npos)
                i = end + 3;
            else
                break;
            continue;
        }
        if (i < n && (html[i] == '!' || html[i] == '?' || html[i] == '/')) {
            // A declaration, a processing instruction or an end tag: nothing to find in it.
            if (html[i] == '/' && i + 1 < n && IsAsciiLetter(html[i + 1])) {
                ++i;
                while (i < n && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>')
                    ++i;
                if (!tags.ReadSrc(i).Closed)
                    break;
            } else {
                const std::size_t close = html.find('>', i);
                if (close == std::string_view::npos)
                    break;
                i = close + 1;
            }
            continue;
        }
        if (i >= n || !IsAsciiLetter(html[i]))
            continue; // a "<" in text
        const std::size_t nameStart = i;
        while (i < n && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>')
            ++i;
        const std::string name = Lowered(html.substr(nameStart, i - nameStart));
        const TagEnd tag = tags.ReadSrc(i);
        if (!tag.Closed)
            break; // the page ends inside the tag
        if (name == "frame" || name == "iframe")
            sources.push_back(tag.Src.value_or(std::string()));
        if (name == "plaintext")
            break;
        if (IsRawText(name)) {
            i = EndOfRawText(html, i, name);
            if (i == std::string_view::npos)
                break;
        }
    }
    return sources;
}
