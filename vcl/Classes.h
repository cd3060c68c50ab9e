// The class library's base object and its string lists.
#pragma once

#include <string>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A list of text lines. Lines hold UTF-8 text.
class TStrings : public TObject {
public:
    virtual int Count() const = 0;
    virtual std::string Strings(int index) const = 0;
    virtual int Add(const std::string& line) = 0;
    virtual void Clear() = 0;

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines with those of the text: split at CR LF, a lone CR and a lone LF;
    // the text ends at its first NUL character.
    void SetText(const std::string& text);
    // Replaces the lines with those of the file (split as SetText does).
    // Throws EFOpenError when the file cannot be opened or read.
    void LoadFromFile(const std::string& fileName);

    std::string operator[](int index) const { return Strings(index); }

protected:
    // Replaces every line at once; the default clears and adds line by line.
    virtual void Assign(const std::vector<std::string>& lines);
};

class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(lines_.size()); }
    // Index outside the list: an empty text.
    std::string Strings(int index) const override;
    int Add(const std::string& line) override;
    void Clear() override { lines_.clear(); }

protected:
    void Assign(const std::vector<std::string>& lines) override { lines_ = lines; }

private:
    std::vector<std::string> lines_;
};

// Splits a text into lines at CR LF, lone CR and lone LF, ending at the first NUL.
std::vector<std::string> SplitLines(const std::string& text);
