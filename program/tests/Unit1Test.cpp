/*
 * Checks the main window against its stored description, then its behaviour when the program runs.
 * Each test gets a new application and form in a temporary profile, and SetUp stops short of the
 * message loop, so the tests look at a form that is created but not shown. The last test alone
 * enters the loop, where queued callbacks dismiss the failure box, inspect the window and close
 * it.
 */
#include "Unit1.h"

#include "TempProfile.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class Unit1 : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs; it copes with an
    // application that was never created.
    void SetUp() override {
        // No registry and no practice of the machine's: the current practice is unset.
        ASSERT_TRUE(std::filesystem::is_directory(profile.Config()));
        application = std::make_unique<TApplication>();
        Application->Initialize();
        Application->CreateForm(Form1);
    }
    void TearDown() override {
        application.reset();
        Form1 = nullptr;
    }
    // Declared before the application, so it is constructed first and destroyed last: the program
    // lives entirely within the temporary profile.
    test_support::TempProfile profile;
    std::unique_ptr<TApplication> application;
};

} // namespace

TEST_F(Unit1, Form1IsTheMainFormOwnedByTheApplication) {
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_EQ(Form1->Owner(), Application);
    EXPECT_EQ(Form1->Name(), "Form1");
    EXPECT_FALSE(Form1->Visible());
    // The seven components, created in the stored order and owned by the form.
    const TComponent* stored[] = {Form1->ProgressBar1, Form1->Button1,  Form1->Button2, Form1->connMedisoft,
                                  Form1->tblOHAPP,     Form1->tblMWCAS, Form1->dsOHApp};
    // Fatal, because the loop below indexes seven components and must not run past a shorter list.
    ASSERT_EQ(Form1->ComponentCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Form1->Components(i), stored[i]) << i;
}

TEST_F(Unit1, TheWindowHasItsStoredProperties) {
    EXPECT_EQ(Form1->Left(), 301);
    EXPECT_EQ(Form1->Top(), 146);
    EXPECT_EQ(Form1->Width(), 470);
    EXPECT_EQ(Form1->Height(), 115);
    // The outer size includes the frame: 470 - 462 leaves 8 pixels across, and 115 - 88 leaves 27
    // down for borders and caption.
    EXPECT_EQ(Form1->ClientWidth(), 462);
    EXPECT_EQ(Form1->ClientHeight(), 88);
    EXPECT_EQ(Form1->Caption(), "Dorvina");
    EXPECT_EQ(Form1->Widget()->windowTitle(), "Dorvina");
    EXPECT_EQ(Form1->Position(), TPosition::poScreenCenter);
    EXPECT_EQ(Form1->Widget()->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    const QFont font = Form1->Widget()->font();
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_FALSE(font.bold() || font.italic() || font.underline() || font.strikeOut());
    // The font may not be installed on the machine running the test; the general system font is
    // then the expected one.
    const bool hasMsSansSerif = QFontDatabase::families().contains("MS Sans Serif", Qt::CaseInsensitive);
    EXPECT_EQ(font.family(), hasMsSansSerif ? QString("MS Sans Serif")
                                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

TEST_F(Unit1, TheControlsHaveTheirStoredAndDefaultValues) {
    const TProgressBar& bar = *Form1->ProgressBar1;
    // Aligned to the top, the bar spans the full client width of 462 and keeps its own height of
    // 17.
    EXPECT_EQ(bar.Widget()->geometry(), QRect(0, 0, 462, 17));
    EXPECT_EQ(bar.Align(), TAlign::alTop);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Step(), 10);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.TabOrder(), 0);
    EXPECT_FALSE(bar.TabStop());

    struct Case {
        TButton* button;
        const char* caption;
        QRect geometry;
        int tabOrder;
    } cases[] = {
        {Form1->Button1, "Start", QRect(152, 40, 75, 25), 1},
        {Form1->Button2, "Abort", QRect(240, 40, 75, 25), 2},
    };
    for (const Case& c : cases) {
        // Names the button in each failure message, as both go through the same checks.
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.button->Caption(), c.caption);
        EXPECT_EQ(static_cast<QPushButton*>(c.button->Widget())->text(), c.caption);
        EXPECT_EQ(c.button->Widget()->geometry(), c.geometry);
        EXPECT_EQ(c.button->TabOrder(), c.tabOrder);
        EXPECT_TRUE(c.button->TabStop());
        EXPECT_TRUE(c.button->Enabled());
        EXPECT_FALSE(c.button->Default());
        EXPECT_FALSE(c.button->Cancel());
        EXPECT_TRUE(c.button->OnClick);
    }
    EXPECT_TRUE(Form1->OnShow);
}

TEST_F(Unit1, AbortOnlyDisablesTheAbortButton) {
    Form1->Button2->Click();
    EXPECT_FALSE(Form1->Button2->Enabled());
    EXPECT_FALSE(Form1->Button2->Widget()->isEnabled());
    EXPECT_EQ(static_cast<QPushButton*>(Form1->Button2->Widget())->text(), "Abort");
    EXPECT_TRUE(Form1->Button1->Enabled());
    EXPECT_EQ(Form1->ProgressBar1->Position(), 0);
    // The handler is called directly, so the check doesn't depend on whether a disabled button
    // passes on a click.
    Form1->Button2Click(Form1->Button2); // a second click changes nothing
    EXPECT_FALSE(Form1->Button2->Enabled());
}

TEST_F(Unit1, TheProgramIconIsOne32By32ImageInSixteenColours) {
    const QImage image(":/icons/MAINICON");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    // Holds each distinct colour among the 32 x 32 = 1024 pixels once. From 3 to 16 are accepted,
    // so a blank or two-colour image fails as well as one with too many.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
    EXPECT_GT(colours.size(), 2);
    const QIcon icon = QApplication::windowIcon();
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    // Equal cache keys mean that both icons share the same data, not just that they look alike.
    EXPECT_EQ(Form1->Widget()->windowIcon().cacheKey(), icon.cacheKey()); // no icon of its own
}

TEST_F(Unit1, ShownItIsCentredWithTheFocusOnStartAndClosingItEndsTheLoop) {
    // With no current practice the opening fails first; its box is dismissed, then the window comes up.
    QString shown;
    const auto windowUp = [] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Centring uses the outer size and integer division: a 1920 x 1080 screen gives (725,
        // 482). On a screen smaller than the window the difference is negative, and the position
        // is held at 0.
        EXPECT_EQ(Form1->Widget()->pos(),
                  QPoint(std::max(0, (screen.width() - 470) / 2), std::max(0, (screen.height() - 115) / 2)));
        EXPECT_EQ(Form1->ActiveControl(), Form1->Button1);
        Form1->Widget()->close(); // the close box
    };
    // Queued before Run, which blocks until the program ends. The callback fires inside the box's
    // own event loop, while the box is the active modal widget, and its click on OK lets the
    // opening go on. Capturing `shown` by reference is sound because Run returns before the
    // variable goes out of scope.
    QTimer::singleShot(0, [&shown, windowUp] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
        QTimer::singleShot(0, windowUp); // after the box has gone
    });
    Application->Run();
    EXPECT_EQ(shown,
              "tblOHAPP: One of the DatabaseName property or the AdsConnection property must have a value.");
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(Form1->Visible()); // the close hid nothing
}
