#include "tests/ui/WindowFixture.h"

#include "core/ApplicationPictures.h"
#include "core/Platform.h"
#include "core/SaveName.h"
#include "loader/LoaderSupport.h"
#include "ui/ImageCanvas.h"
#include "ui/LicenseAgreement.h"
#include "ui/MyMsgBoxWin.h"
#include "ui/MyYesWindow.h"
#include "ui/QtPrompts.h"
#include "ui/initWin.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace {

// Maps the control's corner into the window, because geometry() is relative to the direct parent
// and would be off for a label inside a group box.
QRect rectIn(QWidget* window, QWidget* control) { return {control->mapTo(window, QPoint()), control->size()}; }

// The next control that the Tab key reaches.
QWidget* nextTabStop(QWidget* w)
{
    // Steps at least once, so w itself comes back only after a full turn of the chain. The mask
    // also accepts StrongFocus and WheelFocus, which contain the TabFocus bit. Some widget in the
    // chain must accept Tab, or the loop would not end.
    do
        w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
}

// Shows dialog modally; step runs once the modal loop is up. A dialog that
// step leaves open is closed after a while, so a fault cannot hang the test.
void execWith(QDialog* dialog, std::function<void()> step)
{
    // A zero timer fires only when an event loop runs, here the one that exec starts below. With
    // the dialog as its context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, std::move(step));
    // Turns null when the dialog is deleted, so the late call can tell a closed and deleted dialog
    // from one still waiting.
    QPointer<QDialog> guard(dialog);
    QTimer::singleShot(5000, dialog, [guard] {
        if (guard)
            guard->reject();
    });
    // Returns only after the dialog has closed. A dialog that is deleted on closing is gone by
    // then, so callers must not use their pointer afterwards.
    dialog->exec();
}

// Shows the main window before each test, since the dialogs belong to it or are placed over it.
class DialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        showWindow();
    }
};

// ---- The caution dialogs --------------------------------------------------

// Escape answers a caution dialog without confirming what cannot be undone:
// a load goes on, an existing file is kept. Return presses the default.
TEST_F(DialogTest, CautionDialogsEscapeNeverConfirmsWhatCannotBeUndone)
{
    QtPrompts qtPrompts;
    Platform::setPrompts(&qtPrompts);
    QTemporaryDir folder;
    const QString existing = folder.filePath("a.V7Config");
    QFile(existing).open(QIODevice::WriteOnly);
    struct Row {
        const char* question;
        std::function<QString()> ask;
        Qt::Key key;
        QString answer;
    };
    const auto cancelLoad = [] { return QString(userConfirmsCancel() ? "cancel the load" : "go on"); };
    const auto replace = [&] { return QString(confirmReplace(existing) ? "replace" : "keep"); };
    for (const Row& row : {Row{"load", cancelLoad, Qt::Key_Escape, "go on"},
                           Row{"load", cancelLoad, Qt::Key_Return, "go on"},
                           Row{"replace", replace, Qt::Key_Escape, "keep"},
                           Row{"replace", replace, Qt::Key_Return, "replace"}}) {
        SCOPED_TRACE(std::string(row.question) + (row.key == Qt::Key_Escape ? " Escape" : " Return"));
        bool asked = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            asked = box != nullptr;
            if (box)
                QTest::keyClick(box, row.key);
        });
        EXPECT_EQ(row.ask(), row.answer);
        EXPECT_TRUE(asked);
    }
    Platform::setPrompts(&prompts);
}

// ---- The question window ---------------------------------------------------

TEST_F(DialogTest, QuestionWindowAsDesigned)
{
    MyYesWindow* question = MyYesWindow::instance();
    EXPECT_EQ(question->parentWidget(), window);
    EXPECT_EQ(question->windowModality(), Qt::WindowModal) << "a sheet on the main window";
    EXPECT_EQ(question->size(), QSize(509, 185));
    EXPECT_EQ(question->minimumSize(), QSize(64, 64));
    EXPECT_EQ(question->windowTitle(), "");
    EXPECT_FALSE(question->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(question->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(question->windowFlags() & Qt::WindowCloseButtonHint);

    struct Row {
        QWidget* control;
        QRect rect;
        QString text;
    };
    for (const Row& row : {Row{question->GroupBox1, {7, 24, 495, 121}, ""},
                           Row{question->LabelText2, {80, 89, 410, 48}, ""},
                           Row{question->LabelText, {80, 39, 410, 48}, ""},
                           Row{question->Canvas1, {14, 39, 48, 48}, ""},
                           Row{question->YesButton, {318, 157, 80, 20}, "Yes"},
                           Row{question->CancelButton, {410, 157, 80, 20}, "Cancel"}}) {
        SCOPED_TRACE(row.rect.x());
        EXPECT_EQ(rectIn(question, row.control), row.rect);
        // Only the buttons have their text compared. Both default flags must be off: Qt turns
        // autoDefault on for a push button in a dialog, and Return would then press the one that
        // has the focus.
        if (auto* button = qobject_cast<QPushButton*>(row.control)) {
            EXPECT_EQ(button->text(), row.text);
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
        }
    }
    EXPECT_EQ(question->LabelText->parentWidget(), question->GroupBox1);
    EXPECT_TRUE(question->LabelText->font().bold());
    EXPECT_EQ(question->LabelText->font().pixelSize(), 14);
    EXPECT_FALSE(question->LabelText2->font().bold());
    EXPECT_TRUE(question->LabelText->wordWrap());
    EXPECT_EQ(question->LabelText2->textFormat(), Qt::PlainText) << "paths are shown as typed";
    EXPECT_EQ(nextTabStop(question->CancelButton), question->YesButton);
    // Two null pictures would have equal cache keys, so this check gives the next one its meaning.
    // Equal keys of real pictures mean that they share the same image data.
    ASSERT_FALSE(icon48().isNull());
    EXPECT_EQ(question->Canvas1->backdrop().cacheKey(), icon48().cacheKey());

    // The buttons stay at the bottom when the window grows.
    question->show();
    question->resize(609, 245);
    QApplication::processEvents();
    // The window grew by 100 x 60. The button moves down with the bottom edge, 157 + 60 = 217, but
    // keeps its x of 410; the group box does not move or stretch.
    EXPECT_EQ(rectIn(question, question->CancelButton), QRect(410, 217, 80, 20));
    EXPECT_EQ(rectIn(question, question->GroupBox1), QRect(7, 24, 495, 121));
    question->close();
}

TEST_F(DialogTest, QuestionAnswers)
{
    struct Case {
        const char* what;
        std::function<void(MyYesWindow*)> answer;
        bool response;
    };
    // Only "Yes" gives true; the other three ways of leaving the question all count as a refusal.
    const QList<Case> cases{
        {"Yes", [](MyYesWindow* q) { q->YesButton->click(); }, true},
        {"Cancel", [](MyYesWindow* q) { q->CancelButton->click(); }, false},
        {"Escape", [](MyYesWindow* q) { QTest::keyClick(q, Qt::Key_Escape); }, false},
        {"close box", [](MyYesWindow* q) { q->close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A question after one answered "Yes" starts from false again.
        window->m_MyYesWindowResponse = true;
        // instance itself clears the response, before the question is shown, so a window closed
        // without an answer reads as false.
        MyYesWindow* question = MyYesWindow::instance();
        EXPECT_FALSE(window->m_MyYesWindowResponse);
        question->LabelText->setText("Create the folder?");
        execWith(question, [&c, question] { c.answer(question); });
        EXPECT_EQ(window->m_MyYesWindowResponse, c.response);
        // No events are processed between exec and this check, so the instance must be gone by the
        // time exec returns.
        EXPECT_EQ(MyYesWindow::existingInstance(), nullptr) << "closing ends the instance";
    }
}

TEST_F(DialogTest, QuestionReturnPressesNothingAndFocusComesBackToCancel)
{
    MyYesWindow* question = MyYesWindow::instance();
    // What happens inside the modal loop is kept in these flags, because the window can no longer
    // be asked once exec has returned.
    bool stillOpen = false, cancelFocused = false, cancelRefocused = false;
    execWith(question, [&] {
        QApplication::setActiveWindow(question);
        cancelFocused = question->CancelButton->hasFocus();
        question->YesButton->setFocus();
        // "Yes" has the focus here, so a Return that pressed the focused button would close the
        // window with the wrong answer. Enter on the keypad is a key code of its own, and the
        // third press goes to the dialog itself, where Qt would look for a default button.
        QTest::keyClick(question->YesButton, Qt::Key_Return);
        QTest::keyClick(question->YesButton, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(question, Qt::Key_Return);
        stillOpen = question->isVisible();
        // The user switches away and back.
        QApplication::setActiveWindow(window);
        QApplication::setActiveWindow(question);
        // "Yes" had the focus when the user left. Finding it on "Cancel" shows that activation
        // puts it there, instead of restoring the last focused control.
        cancelRefocused = question->CancelButton->hasFocus();
        // Ends the modal loop; without it the dialog would stay up until the timeout in execWith.
        question->CancelButton->click();
    });
    EXPECT_TRUE(cancelFocused);
    EXPECT_TRUE(stillOpen) << "no default button";
    EXPECT_TRUE(cancelRefocused);
    EXPECT_FALSE(window->m_MyYesWindowResponse);
}

// ---- The message window ----------------------------------------------------

TEST_F(DialogTest, MessageWindowAsDesigned)
{
    // Markup and a line break are put in on purpose: message() must give back the very same
    // characters.
    window->MyMsgBox("<b>ttyUSB0</b>\nsecond line");
    MyMsgBoxWin* box = MyMsgBoxWin::existingInstance();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->size(), QSize(382, 137));
    EXPECT_EQ(box->minimumSize(), QSize(64, 64));
    EXPECT_EQ(rectIn(box, box->Canvas1), QRect(20, 41, 48, 48));
    EXPECT_EQ(rectIn(box, box->MyMsgBoxText), QRect(88, 41, 266, 76));
    EXPECT_EQ(rectIn(box, box->PushButton1), QRect(274, 105, 80, 20));
    EXPECT_EQ(box->PushButton1->text(), "OK");
    EXPECT_FALSE(box->PushButton1->autoDefault());
    EXPECT_TRUE(box->MyMsgBoxText->font().bold());
    EXPECT_EQ(box->MyMsgBoxText->textFormat(), Qt::PlainText) << "a reply is never read as markup";
    EXPECT_EQ(box->message(), "<b>ttyUSB0</b>\nsecond line");
    EXPECT_EQ(box->Canvas1->backdrop().cacheKey(), icon48().cacheKey());
    EXPECT_EQ(box->Canvas1->focusPolicy(), Qt::NoFocus);
}

TEST_F(DialogTest, MessageWindowEscapeIsOkReturnIsNothingAndANewMessageAfterwardsGetsANewWindow)
{
    window->MyMsgBox("first");
    // The window is deleted during this test, and a QPointer can still be asked about it
    // afterwards.
    QPointer<MyMsgBoxWin> box = MyMsgBoxWin::existingInstance();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(box->isVisible());
    QTest::keyClick(box, Qt::Key_Escape);
    // Both states are accepted here: already deleted, or hidden and waiting for deletion.
    EXPECT_FALSE(box && box->isVisible());
    // This window was not run by exec, so its deletion may wait for the event loop. Sending the
    // pending requests carries it out now.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "closing ends the instance";

    window->MyMsgBox("second");
    ASSERT_NE(MyMsgBoxWin::existingInstance(), nullptr);
    EXPECT_TRUE(MyMsgBoxWin::existingInstance()->isVisible());
    EXPECT_EQ(MyMsgBoxWin::existingInstance()->message(), "second");
}

// ---- The start-up notice ---------------------------------------------------

TEST_F(DialogTest, StartupNoticeAsDesigned)
{
    // Moved before the notice is created, and away from the corner, so that a notice at a fixed
    // place would not pass for one centred over the window.
    window->move(100, 120);
    initWin* notice = initWin::instance();
    EXPECT_EQ(notice->windowTitle(), "V7 Utility");
    EXPECT_EQ(notice->size(), QSize(249, 64));
    EXPECT_EQ(notice->minimumSize(), notice->maximumSize()) << "not resizable";
    EXPECT_FALSE(notice->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(notice->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(notice->StaticText1->geometry(), QRect(10, 15, 219, 29));
    EXPECT_EQ(notice->StaticText1->text(), "Initializing...");
    EXPECT_TRUE(notice->StaticText1->alignment() & Qt::AlignHCenter);
    // Only the horizontal centres are compared, and the position is already right before the
    // notice is shown.
    EXPECT_EQ(notice->geometry().center().x(), window->geometry().center().x()) << "over the main window";

    notice->show();
    QTest::keyClick(notice, Qt::Key_Escape);
    EXPECT_TRUE(notice->isVisible()) << "the user cannot close it";
    // Closing from code still works; it is the Escape key that has no effect.
    notice->close();
    EXPECT_FALSE(notice->isVisible());
}

// ---- The licence agreement -------------------------------------------------

class LicenseTest : public DialogTest {
protected:
    // Points the help folder at an empty temporary one, so each test decides whether a licence
    // exists. The base set-up runs first, so this folder is the one that stays in force.
    void SetUp() override
    {
        DialogTest::SetUp();
        Globals.appHelpFolder = help.path() + '/';
    }
    // Has to be called before LicenseAgreement::instance, which loads the text while it builds the
    // window. The file is flushed and closed when the local object goes out of scope.
    void writeLicense(const QByteArray& rtf)
    {
        QFile file(help.filePath("License.rtf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rtf);
    }
    QTemporaryDir help;
};

TEST_F(LicenseTest, ShowsTheLicenceTextWithTheDesignedTexts)
{
    writeLicense("{\\rtf1\\ansi {\\b Licence} terms\\par second paragraph}");
    LicenseAgreement* agreement = LicenseAgreement::instance();
    // An idle timer and a false kill mark a licence that was loaded; a missing one sets both the
    // other way.
    EXPECT_FALSE(agreement->kill);
    EXPECT_FALSE(agreement->Timer1->isActive());
    EXPECT_TRUE(agreement->ProgressWheel1->isHidden());
    EXPECT_EQ(agreement->TextArea1->toPlainText(), "Licence terms\nsecond paragraph");
    // The first fragment of the first block is "Licence", the only bold run in the sample. It
    // shows that the formatting survives, not just the words.
    EXPECT_TRUE(agreement->TextArea1->document()->begin().begin().fragment().charFormat().font().bold());
    EXPECT_EQ(agreement->TextArea1->textCursor().position(), 0) << "the text is shown from its start";
    EXPECT_FALSE(agreement->TextArea1->isReadOnly()) << "the user can type into it";

    EXPECT_EQ(agreement->windowTitle(), "Software License Agreement");
    EXPECT_EQ(agreement->size(), QSize(680, 503));
    EXPECT_EQ(agreement->StaticText1->text(),
              "Please read the following License Agreement.  Scroll down to see the rest of the agreement.");
    EXPECT_EQ(agreement->StaticText2->text(),
              "Do you accept all the terms of the preceding License Agreement?  If you choose No, the program will "
              "close.  To use this software, you must accept this agreement.");
    EXPECT_EQ(agreement->BevelButton1->text(), "Yes");
    EXPECT_EQ(agreement->BevelButton2->text(), "No");
    EXPECT_EQ(nextTabStop(agreement->BevelButton1), agreement->BevelButton2);
    EXPECT_EQ(nextTabStop(agreement->BevelButton2), agreement->TextArea1);

    struct Row {
        QWidget* control;
        QRect design;
        QRect grown; // at 780 x 603
    };
    agreement->show();
    // The window grows by 100 in both directions. The buttons follow the bottom right corner, 489
    // + 100 = 589 and 466 + 100 = 566. The question only moves down, the licence text stretches
    // both ways, and the heading and the wheel stay where they are.
    const QList<Row> rows{
        {agreement->StaticText1, {0, 7, 680, 20}, {0, 7, 680, 20}},
        {agreement->StaticText2, {42, 422, 575, 40}, {42, 522, 575, 40}},
        {agreement->BevelButton1, {489, 466, 80, 22}, {589, 566, 80, 22}},
        {agreement->BevelButton2, {581, 466, 80, 22}, {681, 566, 80, 22}},
        {agreement->TextArea1, {15, 35, 650, 385}, {15, 35, 750, 485}},
        {agreement->ProgressWheel1, {324, 211, 32, 32}, {324, 211, 32, 32}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rectIn(agreement, row.control), row.design);
    agreement->resize(780, 603);
    QApplication::processEvents();
    for (const Row& row : rows)
        EXPECT_EQ(rectIn(agreement, row.control), row.grown);
    agreement->close();
}

TEST_F(LicenseTest, YesAcceptsNoAndTheCloseBoxDecline)
{
    writeLicense("{\\rtf1 terms}");
    struct Case {
        const char* what;
        std::function<void(LicenseAgreement*)> answer;
        bool before;
        bool after;
    };
    // For "Yes" and "No" the value before is the opposite of the one expected, so the button must
    // really write it. The two close box rows start from both values and show that closing writes
    // nothing.
    const QList<Case> cases{
        {"Yes", [](LicenseAgreement* a) { a->BevelButton1->click(); }, false, true},
        {"No", [](LicenseAgreement* a) { a->BevelButton2->click(); }, true, false},
        {"close box", [](LicenseAgreement* a) { a->close(); }, false, false},
        {"close box leaves an answer as it was", [](LicenseAgreement* a) { a->close(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->m_Agree = c.before;
        LicenseAgreement* agreement = LicenseAgreement::instance();
        execWith(agreement, [&c, agreement] { c.answer(agreement); });
        EXPECT_EQ(window->m_Agree, c.after);
        EXPECT_EQ(LicenseAgreement::existingInstance(), nullptr);
    }
    // Declining only records the answer; it does not call the quit handler.
    EXPECT_EQ(quits, 0);
}

TEST_F(LicenseTest, ReturnAndEscapePressNeitherButton)
{
    writeLicense("{\\rtf1 terms}");
    LicenseAgreement* agreement = LicenseAgreement::instance();
    bool stillOpen = false;
    execWith(agreement, [&] {
        // With the focus on "Yes", a Return that pressed the focused button would accept the
        // licence.
        agreement->BevelButton1->setFocus();
        QTest::keyClick(agreement->BevelButton1, Qt::Key_Return);
        QTest::keyClick(agreement->BevelButton1, Qt::Key_Escape);
        // Escape goes to the dialog as well as to the button, so neither the control with the
        // focus nor the dialog's own key handling may close it.
        QTest::keyClick(agreement, Qt::Key_Escape);
        stillOpen = agreement->isVisible();
        agreement->BevelButton2->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(window->m_Agree);
}

TEST_F(LicenseTest, MissingLicenceIsReportedAndQuits)
{
    for (const QString& folder : {help.path() + '/', QString()}) {
        SCOPED_TRACE(folder.toStdString());
        // Messages and quits add up over the whole test, so they are cleared to let the second
        // folder be judged alone.
        prompts.messages.clear();
        quits = 0;
        Globals.appHelpFolder = folder;
        LicenseAgreement* agreement = LicenseAgreement::instance();
        // The failure is known as soon as instance returns, but so far it has only set kill and
        // started a single-shot timer of 250 ms. No report has been made and the window still
        // exists.
        EXPECT_TRUE(agreement->kill);
        EXPECT_TRUE(agreement->ProgressWheel1->isHidden());
        EXPECT_TRUE(agreement->TextArea1->toPlainText().isEmpty());
        EXPECT_TRUE(agreement->Timer1->isActive());
        EXPECT_TRUE(agreement->Timer1->isSingleShot());
        EXPECT_EQ(agreement->Timer1->interval(), 250);

        // The report comes from the timer, inside the modal showing, which it ends.
        execWith(agreement, [] {});
        // The step given to execWith does nothing, so the timer closes the dialog at 250 ms, long
        // before the fallback at 5000 ms. One message and one quit show that the timer fired once
        // and that closing did not repeat the report.
        EXPECT_EQ(prompts.messages, QStringList{"ERROR: File not found! (License.rtf)\n"
                                                "The HELP folder must be in the same\n"
                                                "location as the V7 Utility app."});
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(window->m_Agree);
        EXPECT_EQ(LicenseAgreement::existingInstance(), nullptr);
    }
}

} // namespace
