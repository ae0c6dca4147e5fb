#include "ui/LicenseAgreement.h"

#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/RegularFile.h"
#include "ui/AnchorLayout.h"
#include "ui/MainWindow.h"
#include "ui/ReadingText.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

LicenseAgreement* LicenseAgreement::instance()
{
    return sharedInstance([] { return new LicenseAgreement(nullptr); },
                          [](LicenseAgreement* agreement) { agreement->Event_Open(); });
}

LicenseAgreement::LicenseAgreement(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Software License Agreement"));
    setMinimumSize(64, 64);
    // Without a parent the dialog opens centred on the main screen.
    resize(680, 503);
    m_anchors = new AnchorLayout(this, QSize(680, 503));

    StaticText1 = new QLabel(QStringLiteral("Please read the following License Agreement.  Scroll down to see the "
                                            "rest of the agreement."),
                             this);
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setAlignment(Qt::AlignCenter);
    m_anchors->place(StaticText1, {0, 7, 680, 20});

    StaticText2 = new QLabel(QStringLiteral("Do you accept all the terms of the preceding License Agreement?  If you "
                                            "choose No, the program will close.  To use this software, you must "
                                            "accept this agreement."),
                             this);
    StaticText2->setTextFormat(Qt::PlainText);
    StaticText2->setWordWrap(true);
    StaticText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_anchors->place(StaticText2, {42, 422, 575, 40}, {AnchorLayout::Left, AnchorLayout::Bottom});

    // Neither button is the default or the cancel button: Return and
    // Escape press neither.
    const AnchorLayout::Edges rightBottom{AnchorLayout::Right, AnchorLayout::Bottom};
    BevelButton1 = new QPushButton(QStringLiteral("Yes"), this);
    BevelButton1->setAutoDefault(false);
    m_anchors->place(BevelButton1, {489, 466, 80, 22}, rightBottom);
    BevelButton2 = new QPushButton(QStringLiteral("No"), this);
    BevelButton2->setAutoDefault(false);
    m_anchors->place(BevelButton2, {581, 466, 80, 22}, rightBottom);

    TextArea1 = ReadingText::make(this);
    m_anchors->place(TextArea1, {15, 35, 650, 385}, AnchorLayout::AllEdges());

    ProgressWheel1 = ReadingText::makeWheel(TextArea1);
    m_anchors->place(ProgressWheel1, {324, 211, 32, 32});

    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    Timer1->setSingleShot(true);

    setTabOrder(BevelButton1, BevelButton2);
    setTabOrder(BevelButton2, TextArea1);

    connect(BevelButton1, &QPushButton::clicked, this, &LicenseAgreement::BevelButton1_Action);
    connect(BevelButton2, &QPushButton::clicked, this, &LicenseAgreement::BevelButton2_Action);
    connect(Timer1, &QTimer::timeout, this, &LicenseAgreement::Timer1_Action);
}

void LicenseAgreement::Event_Open()
{
    // The window itself becomes visible when the start-up shows it modally.
    ProgressWheel1->show();

    const QString folder = Globals.appHelpFolder;
    const std::optional<QByteArray> text =
        folder.isEmpty() ? std::nullopt : readRegularFile(folder + QStringLiteral("License.rtf"));
    if (!text) {
        kill = true;
    } else {
        ReadingText::show(TextArea1, *text, ProgressWheel1);
    }

    if (kill) {
        ProgressWheel1->hide();
        Timer1->start();
    }
}

void LicenseAgreement::Timer1_Action()
{
    // The message has to come first, as the two calls after it end the program and the dialog.
    Platform::prompts().messageBox(QStringLiteral("ERROR: File not found! (License.rtf)\n"
                                                  "The HELP folder must be in the same\n"
                                                  "location as the V7 Utility app."));
    Platform::quit();
    // The modal showing ends too, so the start-up sees no agreement.
    reject();
}

void LicenseAgreement::BevelButton1_Action()
{
    // close does not delete the dialog on the spot, so the handler can go on. If the dialog runs
    // in exec, that call returns only once this handler has ended, by which time m_Agree is set.
    // Without a main window the answer is dropped.
    close();
    if (MainWindow* main = mainWindow())
        main->m_Agree = true;
}

void LicenseAgreement::BevelButton2_Action()
{
    close();
    if (MainWindow* main = mainWindow())
        main->m_Agree = false;
}

void LicenseAgreement::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on Escape, which would close it without an answer and leave
    // m_Agree as it was. Other keys keep their usual handling.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
