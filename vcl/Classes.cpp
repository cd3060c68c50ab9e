#include "vcl/Classes.h"

#include "vcl/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    const std::size_t end = std::min(text.find('\0'), text.size());
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < end && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string TStrings::Text() const {
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        text += Strings(i);
        text += "\r\n";
    }
    return text;
}

void TStrings::SetText(const std::string& text) {
    Assign(SplitLines(text));
}

void TStrings::Assign(const std::vector<std::string>& lines) {
    Clear();
    for (const auto& line : lines)
        Add(line);
}

void TStrings::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EFOpenError("Datei " + fileName +
                          " kann nicht geöffnet werden: " + std::strerror(errno));
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw EFOpenError("Datei " + fileName + " kann nicht gelesen werden");
    SetText(content);
}

std::string TStringList::Strings(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return lines_[static_cast<std::size_t>(index)];
}

int TStringList::Add(const std::string& line) {
    lines_.push_back(line);
    return Count() - 1;
}
