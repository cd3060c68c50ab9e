#include "vcl/ComCtrls.h"

#include <QPlainTextEdit>

// The lines of the edit. The list keeps its lines and writes them to the control; when
// the user edits the control, the lines are read back from it.
class TRichEdit::LineList : public TStrings {
public:
    explicit LineList(QPlainTextEdit* edit) : edit_(edit) {
        changed_ = QObject::connect(edit_, &QPlainTextEdit::textChanged, [this] {
            if (!writing_)
                stale_ = true;
        });
    }
    ~LineList() override { QObject::disconnect(changed_); }

    int Count() const override {
        Refresh();
        return static_cast<int>(lines_.size());
    }
    std::string Strings(int index) const override {
        Refresh();
        if (index < 0 || index >= static_cast<int>(lines_.size()))
            return {};
        return lines_[static_cast<std::size_t>(index)];
    }
    int Add(const std::string& line) override {
        Refresh();
        lines_.push_back(line);
        Write();
        return static_cast<int>(lines_.size()) - 1;
    }
    void Clear() override {
        lines_.clear();
        stale_ = false;
        Write();
    }

protected:
    void Assign(const std::vector<std::string>& lines) override {
        lines_ = lines;
        stale_ = false;
        Write();
    }

private:
    void Refresh() const {
        if (!stale_)
            return;
        lines_ = SplitLines(FromQString(edit_->toPlainText()));
        stale_ = false;
    }
    void Write() {
        std::string text;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (i > 0)
                text += '\n';
            text += lines_[i];
        }
        writing_ = true;
        edit_->setPlainText(ToQString(text));
        writing_ = false;
    }

    QPlainTextEdit* edit_;
    QMetaObject::Connection changed_;
    mutable std::vector<std::string> lines_;
    mutable bool stale_ = false;
    bool writing_ = false;
};

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner, new QPlainTextEdit, true) {
    edit_ = static_cast<QPlainTextEdit*>(Widget());
    // Tab moves the focus on, as in every edit control that does not want tabs.
    edit_->setTabChangesFocus(true);
    // No scroll bars, as a rich edit has none until asked for (and none is asked for here):
    // a bar that came and went with the length of the text would make the window lay out
    // and repaint whatever lies over the edit at every change.
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lines_ = std::make_unique<LineList>(edit_);
}

TRichEdit::~TRichEdit() = default;

TStrings* TRichEdit::Lines() const {
    return lines_.get();
}

bool TRichEdit::WordWrap() const {
    return edit_->lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TRichEdit::SetWordWrap(bool wrap) {
    edit_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
