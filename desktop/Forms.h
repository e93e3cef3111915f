#pragma once
// TForm: a top-level window built from its stored description. TApplication: the one
// application object (the global Application): title, icon, the forms it owns, the message
// loop and the failure display.

#include "Controls.h"
#include "StoredDescription.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

enum class TPosition { poDesigned, poScreenCenter };

class TForm : public TWinControl, public TPublished {
public:
    // The frame of the design platform (a 4-pixel sizing border on each side and a 19-pixel
    // title bar): the stored outer size less this is the client area, whatever frame the
    // window system here draws.
    static constexpr int DesignFrameWidth = 8;
    static constexpr int DesignFrameHeight = 27;

    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Left, Top, Width and Height are the outer position and size (frame included).
    void SetBounds(int left, int top, int width, int height) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientSize(int clientWidth, int clientHeight);

    // The screen density and the font's text height at design; kept as stored, since the
    // layout here is in pixels as stored.
    int PixelsPerInch() const { return pixelsPerInch_; }
    int TextHeight() const { return textHeight_; }

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }

    // Runs before the window is first on screen, once per showing.
    TNotifyEvent OnShow;

    // Making the form visible runs OnShow (a failure in it is shown, and the showing goes
    // on), centres it on its first showing when Position asks for it, then puts it on screen.
    void SetVisible(bool visible) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // The main form's close asks the application to terminate and leaves the window on screen;
    // any other form is hidden.
    void Close();

    // The control with the keyboard focus, or nullptr (none, or the window itself has it).
    TWinControl* ActiveControl() const;

    // Reads the stored description `text` (named `resourceName` in messages) into this form.
    void ReadDescription(std::string_view resourceName, std::string_view text);
    // Reads the stored description from the resource ":/forms/<upper-cased class name>".
    void ReadDescriptionResource();

    // What the stored description may name: none here; a form class lists its own.
    std::vector<TPublishedField> PublishedFields() override { return {}; }
    std::vector<TPublishedMethod> PublishedMethods() override { return {}; }

    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override;

protected:
    void CaptionChanged() override;

private:
    friend class TFormWindow;
    // Escape clicks the Cancel button, Enter the Default button; true when one was clicked.
    bool KeyPress(int key, bool modified);
    // The window system moved or resized the window: Left, Top, Width, Height follow it.
    void SyncBounds();

    TPosition position_ = TPosition::poDesigned;
    bool shownOnce_ = false;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
};

class TApplication : public TComponent {
public:
    // Creates the window system's application (it is given no command line), computes the title
    // from the executable's full file name and takes the icon ":/icons/MAINICON" when there is
    // one. Sets the global Application; one at a time.
    TApplication();
    // Hides the forms, destroys them and the other owned components, then the window system.
    ~TApplication() override;

    void Initialize() {}

    // Creates a form of class T owned by the application, sets `reference` to it, then reads its
    // stored description. The first form created is the main form.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        try {
            FormCreated(*form);
        } catch (...) {
            reference = nullptr;
            delete form;
            throw;
        }
    }

    // Shows the main form and handles messages until the terminate flag is set.
    void Run();
    // Posts a quit request; the next handling of waiting messages takes it and sets the flag.
    void Terminate();
    bool Terminated() const;

    // Handles every waiting message, and those their handling adds, without waiting for new
    // ones. A failure in one message's handling is shown and the others go on.
    void ProcessMessages();
    // The message loop's step: waits for messages when none is waiting, then handles those
    // there are, one at a time. A waiting quit request is taken before the next message, and
    // once the terminate flag is set no further input or close request reaches a handler.
    void HandleMessage();

    // Shows the exception being handled (call it inside a catch block) in the failure display.
    void HandleException(TObject* Sender);
    // The failure display: a modal error box titled with Title(), its text FailureText(message).
    void ShowException(const std::exception& E);

    const std::string& Title() const;
    const std::string& ExeName() const;
    TForm* MainForm() const;

private:
    void FormCreated(TForm& form);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

extern TApplication* Application;

// The name of a class as written in code ("TForm1"), for resource names and published fields.
std::string ClassNameOf(const std::type_info& type);

// Entries for a form's PublishedFields() and PublishedMethods():
//   PublishedField("Button1", Button1), PublishedMethod("Button1Click", this, &TForm1::Button1Click)
template <class T> TPublishedField PublishedField(std::string_view name, T*& field) {
    static const std::string className = ClassNameOf(typeid(T));
    return {name, className, [](TComponent* owner) -> TComponent* { return new T(owner); },
            [&field](TComponent* component) {
                field = static_cast<T*>(component);
            }};
}

template <class Form, class... Args>
TPublishedMethod PublishedMethod(std::string_view name, Form* form, void (Form::*method)(Args...)) {
    return {name, std::function<void(Args...)>(
                      [form, method](Args... args) { (form->*method)(std::forward<Args>(args)...); })};
}
