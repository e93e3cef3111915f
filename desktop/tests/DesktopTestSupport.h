#pragma once
// What the desktop tests share: an application object per test (under Qt's offscreen
// platform), a form read from the test resource "TTESTFORM", and a hook that acts on the next
// message box while it is up.

#include "ComCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "Windows.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class TTestForm : public TForm {
public:
    using TForm::TForm;

    TProgressBar* ProgressBar1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

    // What the handlers do, set by each test.
    std::function<void()> onShow, onStart, onAbort;
    int shows = 0, starts = 0, aborts = 0;
    bool visibleDuringShow = true;

    void FormShow(TObject*) {
        ++shows;
        visibleDuringShow = Widget()->isVisible();
        if (onShow)
            onShow();
    }
    void Button1Click(TObject*) {
        ++starts;
        if (onStart)
            onStart();
    }
    void Button2Click(TObject*) {
        ++aborts;
        if (onAbort)
            onAbort();
    }

    std::vector<TPublishedField> PublishedFields() override {
        return {PublishedField("ProgressBar1", ProgressBar1), PublishedField("Button1", Button1),
                PublishedField("Button2", Button2)};
    }
    std::vector<TPublishedMethod> PublishedMethods() override {
        return {PublishedMethod("FormShow", this, &TTestForm::FormShow),
                PublishedMethod("Button1Click", this, &TTestForm::Button1Click),
                PublishedMethod("Button2Click", this, &TTestForm::Button2Click)};
    }
};

// What a message box showed while it was up.
struct TSeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<QMessageBox::StandardButton> buttons;
    Qt::WindowModality modality = Qt::NonModal;
    bool formVisible = false;
};

// Runs `act` once the next message box is on screen (from the event loop the box runs), then
// the test's `act` must dismiss it, e.g. with ClickOk.
void WhenMessageBoxShows(std::function<void(QMessageBox&)> act);
// Records the box's looks, then dismisses it with a real mouse click on OK.
void RecordAndClickOk(QMessageBox& box, TSeenBox& seen, const TForm* form = nullptr);
// A mouse click as the window system delivers it (see Windows.h), on a widget or a control.
using test_support::ClickOn;
void ClickOn(const TControl* control);

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the application; a run that does not end by itself within a generous limit fails.
    void RunApplication();
    // Runs `f` from the message loop once the form's window has been shown and activated.
    void WhenFormShown(std::function<void()> f);

    std::unique_ptr<TApplication> application;
    TTestForm* form = nullptr;
};
