#include "vcl/Forms.h"

#include <gtest/gtest.h>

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

} // namespace
