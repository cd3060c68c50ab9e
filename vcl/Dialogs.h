// The common file dialogs: the user picks a file to open or a name to save under.
#pragma once

#include <string>

class TWinControl;

class TOpenDialog {
public:
    // The dialog shows over the owner's window.
    explicit TOpenDialog(TWinControl* owner) : owner_(owner) {}
    virtual ~TOpenDialog() = default;

    std::string Title;
    // The folder the dialog starts in, and the file it proposes there (may be empty).
    std::string InitialDir;
    std::string FileName;
    // Pairs of a description and a pattern, each part ended by "|":
    // "Gespeicherte Route (*.json)|*.json|Alle Dateien (*)|*".
    std::string Filter;

    // Shows the dialog; true with the chosen file's path in FileName, false when the user
    // cancelled (FileName stays as it was).
    virtual bool Execute();

protected:
    TWinControl* owner_;
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

    // The extension given to a name typed without one: that of the chosen filter's pattern
    // ("*.csv"), or this one where the pattern names none.
    std::string DefaultExt;

    bool Execute() override;
};
