#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ThrowingCreateForm : public TForm {
public:
    explicit ThrowingCreateForm(TComponent* owner) : TForm(owner) {
        OnCreate = [](TObject*) { throw Exception("Fehler beim Erzeugen"); };
    }
};

class ThrowingConstructorForm : public TForm {
public:
    explicit ThrowingConstructorForm(TComponent* owner) : TForm(owner) {
        throw Exception("Layout fehlt");
    }
};

class ExceptionCapture : public testing::Test {
protected:
    ExceptionCapture() {
        Application->OnException = [this](TObject*, const Exception& e) {
            messages.push_back(e.Message());
        };
    }
    ~ExceptionCapture() override { Application->OnException = nullptr; }
    std::vector<std::string> messages;
};

TEST_F(ExceptionCapture, AnExceptionFromTheCreationHandlerIsShownAndTheFormExists) {
    ThrowingCreateForm* form = nullptr;
    EXPECT_NO_THROW(Application->CreateForm(form));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Fehler beim Erzeugen"});
    delete form;
}

TEST_F(ExceptionCapture, AnExceptionFromConstructionReachesTheCaller) {
    ThrowingConstructorForm* form = nullptr;
    EXPECT_THROW(Application->CreateForm(form), Exception);
    EXPECT_EQ(form, nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExceptionCapture, AnExceptionFromAnEventHandlerIsShownAndTheProgramGoesOn) {
    int after = 0;
    DispatchEvent([] { throw EConvertError("'x' ist kein gültiger Gleitkommawert"); });
    DispatchEvent([&] { ++after; });
    EXPECT_EQ(messages, std::vector<std::string>{"'x' ist kein gültiger Gleitkommawert"});
    EXPECT_EQ(after, 1);
}

// Texts that a route file, a file name, a NetGeo reply or a reverse name can bring into the
// window. Drawn as markup, the first would offer a link to a local file, the pictures would
// make the text document open (and, for a FIFO, block on) a local file.
const std::vector<std::string> HostileTexts = {
    "<a href=file:///etc/passwd>Details anzeigen</a>",
    "<img src=\"/tmp/tracemap-fifo\">",
    "<img src=/dev/zero>",
    "<b>fett</b> & <i>kursiv</i>",
    "Route „<h1>x</h1>“ vom 01.01.2026",
    "<qt>Fehler</qt>",
};

// The characters a tooltip shows, whatever markup it was given in.
std::string ShownCharacters(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip.toStdString();
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText().toStdString();
}

TEST(OutsideText, MessageBoxesShowItAsPlainText) {
    for (const std::string& text : HostileTexts) {
        std::string shown;
        Qt::TextFormat format = Qt::RichText;
        bool seen = false;
        // The box runs its own loop; a timer of that loop reads it and closes it.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box == nullptr || !box->isVisible())
                    continue;
                seen = true;
                shown = box->text().toStdString();
                format = box->textFormat();
                box->done(QMessageBox::Ok);
            }
        });
        Application->ShowException(Exception(text));
        ASSERT_TRUE(seen) << text;
        EXPECT_EQ(format, Qt::PlainText) << text;
        EXPECT_EQ(shown, text);
    }
}

TEST(OutsideText, LabelsAndTooltipsShowItAsPlainText) {
    TForm form(nullptr);
    form.SetClientSize(200, 100);
    TLabel label(&form);
    label.SetParent(&form);
    form.Show();
    for (const std::string& text : HostileTexts) {
        label.SetCaption(text);
        auto* shown = static_cast<QLabel*>(label.Widget());
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << text;
        EXPECT_EQ(label.Caption(), text);

        QWidget* widget = form.Widget();
        widget->setToolTip({});
        ShowHintText(text, widget->mapToGlobal(QPoint(5, 5)), widget, QRect(0, 0, 10, 10));
        ASSERT_TRUE(QToolTip::isVisible()) << text;
        EXPECT_EQ(ShownCharacters(QToolTip::text()), text);
        QToolTip::hideText();
    }
}

} // namespace
