/*
 * Checks the application's failure display: where its title comes from, how the box looks, and
 * what it does to the form's input and focus. The box blocks its caller in a loop of its own, so a
 * test that shows one arms a hook first, and the hook has to click OK before the call can return.
 */
#include "DesktopRules.h"
#include "DesktopTestSupport.h"

#include <QApplication>
#include <QTest>
#include <filesystem>

using FailureDisplay = DesktopTest;

TEST_F(FailureDisplay, TitleIsComputedFromTheRealExecutable) {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(Application->ExeName(), exe);
    // The file name has no dot to cut at and no capitals to lower, so it is the title as it
    // stands; renaming the test program changes this value.
    EXPECT_EQ(Application->Title(), "desktop_tests"); // ".../desktop/tests/desktop_tests"
}

TEST_F(FailureDisplay, IsAModalErrorBoxWithOneOkButtonTitledWithTheApplicationTitle) {
    struct Case {
        std::string message, text;
    } cases[] = {
        {"Invalid data type for 'Current Practice'", "Invalid data type for 'Current Practice'"},
        {"Table not found", "Table not found."},
        {"<b>not rich text</b>", "<b>not rich text</b>."},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TSeenBox seen;
        WhenMessageBoxShows([&](QMessageBox& box) { RecordAndClickOk(box, seen); });
        Application->ShowException(Exception(c.message)); // returns once OK is clicked
        EXPECT_EQ(seen.title.toStdString(), Application->Title());
        EXPECT_EQ(seen.text.toStdString(), c.text);
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.buttons, (std::vector<QMessageBox::StandardButton>{QMessageBox::Ok}));
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    }
}

TEST_F(FailureDisplay, HandleExceptionShowsTheExceptionBeingHandled) {
    TSeenBox seen;
    WhenMessageBoxShows([&](QMessageBox& box) { RecordAndClickOk(box, seen); });
    try {
        throw std::runtime_error("Error 5132: the table is locked");
    } catch (...) {
        // The argument is not the exception: that is found as the one being handled, so the call
        // belongs inside the catch block.
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(seen.text, "Error 5132: the table is locked.");
}

TEST_F(FailureDisplay, WhileTheBoxIsUpTheWindowTakesNoInputAndAfterwardsItsFocusIsBack) {
    // Starts as true, so a hook that does not run fails the test.
    bool clickedUnderTheBox = true;
    WhenFormShown([&] {
        // The form gives Start the focus by itself; with Abort focused, the check below tells a
        // restored focus from a fresh one.
        form->Button2->SetFocus();
        WhenMessageBoxShows([&](QMessageBox& box) {
            ClickOn(form->Button1);
            ClickOn(form->Button2);
            clickedUnderTheBox = form->starts + form->aborts > 0;
            ClickOn(box.button(QMessageBox::Ok));
        });
        Application->ShowException(Exception("Posting failed"));
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
        EXPECT_EQ(form->ActiveControl(), form->Button2);
        form->Close();
    });
    RunApplication();
    EXPECT_FALSE(clickedUnderTheBox);
}
