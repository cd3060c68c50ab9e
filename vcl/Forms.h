// The form (a top-level window built from its controls) and the application object.
#pragma once

#include "vcl/Controls.h"
#include "vcl/SysUtils.h"

#include <QApplication>

#include <memory>

enum TBorderStyle { bsSizeable, bsToolWindow };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetClientSize(int width, int height);
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetBorderStyle(TBorderStyle style);
    void SetFormStyle(TFormStyle style);
    void SetPosition(TPosition position) { position_ = position; }
    void SetColor(TColor color);
    // Font of the form and of the controls that take their parent's font.
    void SetFont(const std::string& name, int height, TColor color);
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }

    // The control that has the focus inside this form, or null.
    TWinControl* ActiveControl() const;
    // The control that takes the focus when the form is first shown; without one, the
    // first control in tab order that can take it.
    void SetActiveControl(TWinControl* control) { firstFocus_ = control; }

    void Show();
    void Close();

    TNotifyEvent OnCreate;

    // A single local file dragged onto the form, or onto a control named with AcceptFiles
    // (which would otherwise take its name as text), is taken: OnDropFiles gets its path.
    // Any other drag goes on as it would.
    void AcceptFiles(TWinControl* alsoOn = nullptr);
    std::function<void(TObject*, const std::string&)> OnDropFiles;

    // Runs after construction: binds the tab order and fires OnCreate.
    virtual void AfterConstruction();

private:
    void FocusFirstControl();
    friend class FormWidget;

    TPosition position_ = poDesigned;
    bool doubleBuffered_ = false;
    bool focusChosen_ = false;
    TWinControl* firstFocus_ = nullptr;
    QObject* fileDrop_ = nullptr; // owned by the form's window
};

class TApplication : public TComponent {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The entry point's first call; the constructor has already prepared the toolkit, so
    // nothing is left to do here. The program then names its title and its language.
    void Initialize();
    // Loads a catalog of the toolkit's own texts (those of its dialogs and edit menus) in the
    // given language (an ISO 639 code); false when no such translation is installed.
    bool InstallTranslation(const std::string& catalog, const std::string& language);

    // Creates the form, stores it in reference, and makes the first one the main form.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!mainForm_)
            mainForm_ = form;
        DispatchEvent([form] { form->AfterConstruction(); });
    }

    // Shows the main form and runs the message loop until the main form is closed.
    void Run();
    TForm* MainForm() const { return mainForm_; }
    // A deleted form is no longer the main form.
    void Forget(TForm* form) {
        if (mainForm_ == form)
            mainForm_ = nullptr;
    }

    void ShowException(const Exception& e);
    // A message to the user over the main form, which waits until it is read.
    void ShowMessage(const std::string& text);
    // Shows an exception that escaped an event handler; the program goes on.
    void HandleException(const Exception& e);

    // When set, exceptions that escape event handlers go here instead of a message box.
    std::function<void(TObject*, const Exception&)> OnException;

    // Title of message boxes.
    std::string Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

private:
    std::unique_ptr<QApplication> qapp_;
    TForm* mainForm_ = nullptr;
    std::string title_;
};

extern TApplication* Application;
