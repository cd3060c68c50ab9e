// The rich edit: a multi-line text control whose lines are reached as a string list.
#pragma once

#include "vcl/Controls.h"

#include <memory>

class QPlainTextEdit;

class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* owner);
    ~TRichEdit() override;

    // The control's lines; changes show at once, and what the user types is read back.
    TStrings* Lines() const;

    // Lines longer than the control is wide wrap onto the next (true unless set).
    bool WordWrap() const;
    void SetWordWrap(bool wrap);

private:
    class LineList;
    QPlainTextEdit* edit_;
    std::unique_ptr<LineList> lines_;
};
