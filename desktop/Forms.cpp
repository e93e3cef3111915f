#include "Forms.h"

#include "DesktopRules.h"
#include "QtApplication.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cxxabi.h>
#include <filesystem>

TApplication* Application = nullptr;

std::string ClassNameOf(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (const auto colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

// ---------------------------------------------------------------------------------------------
// The form's window

// The top-level widget of a TForm; its inside is the form's client area.
class TFormWindow : public QWidget {
public:
    explicit TFormWindow(TForm& form) : form_(form) { setAutoFillBackground(true); }

protected:
    // A close request (close box, Alt+F4, the window manager) never hides the window here: it
    // asks the form to close, and the main form's close ends the program.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        Guard([this] { form_.Close(); });
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Guard([this] {
            form_.SyncBounds();
            form_.Realign();
        });
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        Guard([this] { form_.SyncBounds(); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool modified =
            (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
        bool handled = false;
        Guard([&] { handled = form_.KeyPress(event->key(), modified); });
        if (!handled)
            QWidget::keyPressEvent(event);
    }

private:
    template <class F> void Guard(F&& f) {
        try {
            f();
        } catch (...) {
            if (Application)
                Application->HandleException(&form_);
        }
    }
    TForm& form_;
};

// ---------------------------------------------------------------------------------------------
// TForm

namespace {

// Puts the outer edge of the window's frame at `at`; the client area keeps its size. The native
// window exists before it is first shown, when the frame that the window manager will draw
// around it is not yet known: a plain move would put the client area at `at` and hang the frame
// around it, above and left of the point. The native window is told that the position is its
// frame's, and the widget takes the client geometry that follows from it.
void PlaceFrameAt(QWidget& window, QPoint at) {
    window.move(at);
    if (QWindow* native = window.windowHandle()) {
        native->resize(window.size()); // the native window may not have followed a resize yet
        native->setFramePosition(at);
        window.setGeometry(native->geometry());
    }
}

} // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    TControl::SetVisible(false); // a form is hidden until it is shown
    SetWidget(new TFormWindow(*this));
}

TForm::~TForm() = default;

void TForm::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    if (QWidget* w = Widget()) {
        w->move(left, top);
        w->resize(std::max(0, width - DesignFrameWidth), std::max(0, height - DesignFrameHeight));
    }
    Realign();
}

void TForm::SyncBounds() {
    if (QWidget* w = Widget())
        TControl::SetBounds(w->x(), w->y(), w->width() + DesignFrameWidth, w->height() + DesignFrameHeight);
}

int TForm::ClientWidth() const {
    return Widget() ? Widget()->width() : Width() - DesignFrameWidth;
}

int TForm::ClientHeight() const {
    return Widget() ? Widget()->height() : Height() - DesignFrameHeight;
}

void TForm::SetClientSize(int clientWidth, int clientHeight) {
    SetBounds(Left(), Top(), clientWidth + DesignFrameWidth, clientHeight + DesignFrameHeight);
}

void TForm::SetVisible(bool visible) {
    if (visible == Visible())
        return;
    QWidget* w = Widget();
    if (!visible) {
        TControl::SetVisible(false);
        w->hide();
        return;
    }
    try {
        if (OnShow)
            OnShow(this);
    } catch (...) {
        if (!Application)
            throw;
        Application->HandleException(this);
    }
    if (!shownOnce_ && position_ == TPosition::poScreenCenter) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            const TPoint origin = CentredOrigin(area.width(), area.height(), Width(), Height());
            PlaceFrameAt(*w, QPoint(area.x() + origin.X, area.y() + origin.Y));
        }
    }
    shownOnce_ = true;
    TControl::SetVisible(true);
    w->show();
    w->raise();
    w->activateWindow();
}

void TForm::CaptionChanged() {
    Widget()->setWindowTitle(QString::fromStdString(Caption()));
}

void TForm::Close() {
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

TWinControl* TForm::ActiveControl() const {
    const QWidget* focus = Widget() ? Widget()->focusWidget() : nullptr;
    for (int i = 0; focus && i < ControlCount(); ++i)
        if (auto* control = dynamic_cast<TWinControl*>(Controls(i)); control && control->Widget() == focus)
            return control;
    return nullptr;
}

bool TForm::KeyPress(int key, bool modified) {
    const bool escape = key == Qt::Key_Escape;
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && !modified;
    if (!escape && !enter)
        return false;
    for (int i = 0; i < ControlCount(); ++i) {
        auto* button = dynamic_cast<TButton*>(Controls(i));
        if (button && button->Enabled() && button->Visible() &&
            (escape ? button->Cancel() : button->Default())) {
            button->Click();
            return true;
        }
    }
    return false;
}

void TForm::ReadDescription(std::string_view resourceName, std::string_view text) {
    TReader::ReadRoot(resourceName, text, *this, *this);
}

void TForm::ReadDescriptionResource() {
    QString resource = QString::fromStdString(ClassNameOf(typeid(*this))).toUpper();
    QFile file(":/forms/" + resource);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Resource " + resource.toStdString() + " not found");
    const QByteArray text = file.readAll();
    ReadDescription(resource.toStdString(),
                    std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

namespace {

QColor ColorFrom(std::string_view property, const TStoredValue& value) {
    if (value.kind == TStoredValue::Kind::Integer) { // $00BBGGRR
        const auto bgr = static_cast<std::uint32_t>(value.integer);
        return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
    }
    const std::string& name = value.AsIdentifier(property);
    const QPalette palette = QApplication::palette();
    if (name == "clBtnFace")
        return palette.color(QPalette::Button);
    if (name == "clWindow")
        return palette.color(QPalette::Base);
    if (name == "clWindowText")
        return palette.color(QPalette::WindowText);
    if (name == "clBtnText")
        return palette.color(QPalette::ButtonText);
    if (name == "clBlack")
        return Qt::black;
    if (name == "clWhite")
        return Qt::white;
    throw Exception("Invalid property value " + name);
}

// The stored font name where the system has it, else the system's general (sans-serif) font.
QString FontFamily(const std::string& name) {
    const QString family = QString::fromStdString(name);
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return family;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

} // namespace

void TForm::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    QWidget* w = Widget();
    if (name == "ClientWidth")
        SetClientSize(static_cast<int>(value.AsInteger(name)), ClientHeight());
    else if (name == "ClientHeight")
        SetClientSize(ClientWidth(), static_cast<int>(value.AsInteger(name)));
    else if (name == "Color") {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, ColorFrom(name, value));
        w->setPalette(palette);
    } else if (name == "Font.Name") {
        QFont font = w->font();
        font.setFamily(FontFamily(value.AsString(name)));
        w->setFont(font);
    } else if (name == "Font.Height") {
        // Negative: the character height; positive: the cell height. Either way in pixels.
        QFont font = w->font();
        font.setPixelSize(std::max<int>(1, static_cast<int>(std::abs(value.AsInteger(name)))));
        w->setFont(font);
    } else if (name == "Font.Style") {
        if (value.kind != TStoredValue::Kind::Set)
            throw Exception("Invalid property value");
        QFont font = w->font();
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        for (const std::string& style : value.items) {
            if (style == "fsBold")
                font.setBold(true);
            else if (style == "fsItalic")
                font.setItalic(true);
            else if (style == "fsUnderline")
                font.setUnderline(true);
            else if (style == "fsStrikeOut")
                font.setStrikeOut(true);
            else
                throw Exception("Invalid property value " + style);
        }
        w->setFont(font);
    } else if (name == "Font.Color") {
        // Enabled text only: disabled controls keep the style's greyed text.
        QPalette palette = w->palette();
        const QColor color = ColorFrom(name, value);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::WindowText, color);
            palette.setColor(group, QPalette::ButtonText, color);
        }
        w->setPalette(palette);
    } else if (name == "Font.Charset") {
        // Text is Unicode here: every character set reads the same.
        if (value.kind != TStoredValue::Kind::Integer && value.AsIdentifier(name) != "DEFAULT_CHARSET" &&
            value.AsIdentifier(name) != "ANSI_CHARSET")
            throw Exception("Invalid property value " + value.text);
    } else if (name == "Position") {
        const std::string& position = value.AsIdentifier(name);
        if (position == "poDesigned")
            SetPosition(TPosition::poDesigned);
        else if (position == "poScreenCenter" || position == "poDesktopCenter")
            SetPosition(TPosition::poScreenCenter);
        else
            throw Exception("Invalid property value " + position);
    } else if (name == "OnShow")
        OnShow = reader.Method<TNotifyEvent>(name, value);
    else if (name == "OldCreateOrder")
        value.AsBoolean(name); // the order of a create handler; forms here have none
    else if (name == "PixelsPerInch")
        pixelsPerInch_ = static_cast<int>(value.AsInteger(name));
    else if (name == "TextHeight")
        textHeight_ = static_cast<int>(value.AsInteger(name));
    else
        TWinControl::ReadProperty(reader, name, value);
}

// ---------------------------------------------------------------------------------------------
// TApplication

namespace {

std::string ExecutableFileName() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

} // namespace

struct TApplication::Impl {
    std::string exeName = ExecutableFileName();
    std::string title = ApplicationTitleFor(exeName);
    // The window system is given the program's name and nothing else: no command line. It titles
    // a window whose title is empty after that name; with an empty title, the name is empty too,
    // so that such a window (a failure box) shows the empty title.
    std::string programName = title.empty() ? std::string() : exeName;
    int argc = 1;
    char* argv[2] = {programName.data(), nullptr};
    TLoopState loop;
    TForm* mainForm = nullptr;
    std::unique_ptr<TDesktopApplication> qt;
    std::unique_ptr<TQuitReceiver> quit;
};

TApplication::TApplication() : TComponent(nullptr), impl_(std::make_unique<Impl>()) {
    if (Application)
        throw Exception("An application object already exists");
    impl_->qt = std::make_unique<TDesktopApplication>(impl_->argc, impl_->argv, impl_->loop);
    impl_->quit = std::make_unique<TQuitReceiver>(impl_->loop);
    QApplication::setQuitOnLastWindowClosed(false);
    // Segmented progress bars and the classic button face.
    if (QStyle* style = QStyleFactory::create("Windows")) {
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
    // Read as the pixmap it is, without asking the MIME database what the resource holds.
    if (QFile::exists(":/icons/MAINICON"))
        QApplication::setWindowIcon(QIcon(QPixmap(":/icons/MAINICON", "XPM")));
    Application = this;
}

TApplication::~TApplication() {
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(Components(i)); control && control->Widget())
            control->Widget()->hide();
    // The forms' widgets must go before the window system does.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    impl_->quit.reset();
    impl_->qt.reset();
    Application = nullptr;
}

void TApplication::FormCreated(TForm& form) {
    // The window exists, hidden, from now on; the title labels its task-bar entry.
    form.Widget()->winId();
    form.Widget()->setWindowIconText(QString::fromStdString(impl_->title));
    form.ReadDescriptionResource();
    if (!impl_->mainForm)
        impl_->mainForm = &form;
}

void TApplication::Run() {
    if (!impl_->mainForm)
        return;
    impl_->mainForm->Show();
    while (!impl_->loop.terminated)
        HandleMessage();
}

void TApplication::Terminate() {
    impl_->loop.quitRequested = true;
    QCoreApplication::postEvent(impl_->quit.get(), new QEvent(QuitRequestEvent()));
}

bool TApplication::Terminated() const {
    return impl_->loop.terminated;
}

void TApplication::ProcessMessages() {
    for (;;) {
        const std::uint64_t before = impl_->loop.dispatched;
        try {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } catch (...) {
            HandleException(this);
        }
        if (impl_->loop.dispatched == before)
            return;
    }
}

void TApplication::HandleMessage() {
    bool& mainLoop = impl_->loop.mainLoop;
    const bool outer = mainLoop;
    mainLoop = true;
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } catch (...) {
        mainLoop = outer; // the failure box takes its input as any handler's does
        HandleException(this);
        return;
    }
    mainLoop = outer;
}

void TApplication::HandleException(TObject*) {
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(Exception("Unknown exception"));
    }
}

void TApplication::ShowException(const std::exception& E) {
    const QPointer<QWidget> active = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(impl_->title),
                    QString::fromStdString(FailureText(E.what())), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Input goes back to the window that had it, with its focus.
    if (active)
        active->activateWindow();
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

const std::string& TApplication::Title() const {
    return impl_->title;
}

const std::string& TApplication::ExeName() const {
    return impl_->exeName;
}

TForm* TApplication::MainForm() const {
    return impl_->mainForm;
}
