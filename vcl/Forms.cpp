#include "vcl/Forms.h"

#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QTranslator>
#include <QUrl>

TApplication* Application = nullptr;

// The top-level window of a form.
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* form) : form_(form) {}

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!event->spontaneous())
            form_->FocusFirstControl();
    }
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (Application && Application->MainForm() == form_)
            QCoreApplication::quit();
    }

private:
    TForm* form_;
};

namespace {

// The one local file that a drag carries; empty for anything else.
QString DraggedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Takes a file dropped onto the form's window or one of its controls for OnDropFiles.
class FileDrop : public QObject {
public:
    FileDrop(QObject* parent, TForm* form) : QObject(parent), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DraggedFile(drag->mimeData()).isEmpty())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = DraggedFile(drop->mimeData());
            if (file.isEmpty())
                return false;
            drop->acceptProposedAction();
            const std::string path = FromQString(file);
            TForm* form = form_;
            DispatchEvent([form, path] {
                if (form->OnDropFiles)
                    form->OnDropFiles(form, path);
            });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    TForm* form_;
};

} // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner, new FormWidget(this), false) {
    Widget()->setFocusPolicy(Qt::NoFocus);
}

TForm::~TForm() {
    if (Application)
        Application->Forget(this);
}

std::string TForm::Caption() const {
    return FromQString(Widget()->windowTitle());
}
void TForm::SetCaption(const std::string& caption) {
    Widget()->setWindowTitle(ToQString(caption));
}

void TForm::SetClientSize(int width, int height) {
    Widget()->setFixedSize(width, height);
}

void TForm::SetBorderStyle(TBorderStyle style) {
    Qt::WindowFlags flags = Widget()->windowFlags() & Qt::WindowStaysOnTopHint;
    if (style == bsToolWindow) {
        // A caption with a close box only; the size is fixed.
        flags |=
            Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    } else {
        flags |= Qt::Window;
    }
    Widget()->setWindowFlags(flags);
}

void TForm::SetFormStyle(TFormStyle style) {
    Widget()->setWindowFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop);
}

void TForm::SetColor(TColor color) {
    QPalette palette = Widget()->palette();
    if (color != clBtnFace)
        palette.setColor(QPalette::Window, ToQColor(color));
    Widget()->setPalette(palette);
    Widget()->setAutoFillBackground(true);
}

void TForm::SetFont(const std::string& name, int height, TColor color) {
    QFont font(ToQString(name));
    // A negative height is the character height in pixels.
    font.setPixelSize(height < 0 ? -height : height);
    font.setStyleHint(QFont::SansSerif);
    Widget()->setFont(font);
    QPalette palette = Widget()->palette();
    if (color != clWindowText)
        palette.setColor(QPalette::WindowText, ToQColor(color));
    Widget()->setPalette(palette);
}

TWinControl* TForm::ActiveControl() const {
    QWidget* focus = Widget()->focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget())
        for (TWinControl* control : TabList())
            if (control->Widget() == w)
                return control;
    return nullptr;
}

void TForm::AfterConstruction() {
    // The tab chain follows the controls' tab order.
    const std::vector<TWinControl*> list = TabList();
    for (std::size_t i = 1; i < list.size(); ++i)
        QWidget::setTabOrder(list[i - 1]->Widget(), list[i]->Widget());
    if (OnCreate)
        OnCreate(this);
}

void TForm::FocusFirstControl() {
    if (focusChosen_)
        return;
    focusChosen_ = true;
    TWinControl* chosen = firstFocus_ != nullptr && firstFocus_->CanFocus() ? firstFocus_ : nullptr;
    for (TWinControl* control : TabList()) {
        if (chosen == nullptr && control->CanFocus())
            chosen = control;
    }
    if (chosen == nullptr)
        return;
    chosen->SetFocus();
    // An edit entered so shows its text selected, as when it is tabbed into.
    if (auto* edit = dynamic_cast<TEdit*>(chosen))
        edit->SelectAll();
}

void TForm::Show() {
    QWidget* window = Widget();
    if (position_ == poScreenCenter) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
        }
    }
    window->show();
    window->activateWindow();
    FocusFirstControl();
}

void TForm::Close() {
    Widget()->close();
}

// --- TApplication ---

TApplication::TApplication(int& argc, char** argv)
    : TComponent(nullptr), qapp_(std::make_unique<QApplication>(argc, argv)) {
    Application = this;
    // The loop ends when the main form closes, not with whichever window closes last.
    QApplication::setQuitOnLastWindowClosed(false);
    SetEventExceptionHandler([this](const Exception& e) { HandleException(e); });
}

TApplication::~TApplication() {
    DestroyComponents();
    if (Application == this) {
        Application = nullptr;
        SetEventExceptionHandler(nullptr);
    }
}

void TApplication::Initialize() {}

bool TApplication::InstallTranslation(const std::string& catalog, const std::string& language) {
    auto* translator = new QTranslator(qapp_.get());
    if (!translator->load(QLocale(ToQString(language)), ToQString(catalog), "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void TApplication::Run() {
    if (!mainForm_)
        return;
    mainForm_->Show();
    QApplication::exec();
}

namespace {

// A message may quote a file's name or content, a reply or a host name: every box shows its
// text as plain text, never as markup that could bring links or pictures (files) into it.
void ShowMessageBox(QMessageBox::Icon icon, const std::string& title, const std::string& text,
                    TForm* over) {
    QMessageBox box(icon, ToQString(title), ToQString(text), QMessageBox::Ok,
                    over ? over->Widget() : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void TApplication::ShowException(const Exception& e) {
    ShowMessageBox(QMessageBox::Critical, title_, e.Message(), mainForm_);
}

void TApplication::ShowMessage(const std::string& text) {
    ShowMessageBox(QMessageBox::Warning, title_, text, mainForm_);
}

void TApplication::HandleException(const Exception& e) {
    if (OnException)
        OnException(this, e);
    else
        ShowException(e);
}

void TForm::AcceptFiles(TWinControl* alsoOn) {
    if (fileDrop_ == nullptr) {
        fileDrop_ = new FileDrop(Widget(), this);
        Widget()->setAcceptDrops(true);
        Widget()->installEventFilter(fileDrop_);
    }
    if (alsoOn != nullptr)
        alsoOn->Widget()->installEventFilter(fileDrop_);
}
