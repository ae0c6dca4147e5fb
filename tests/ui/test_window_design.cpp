#include "tests/ui/WindowFixture.h"

#include "core/ApplicationPictures.h"
#include "ui/AnchorLayout.h"
#include "ui/ImageCanvas.h"
#include "ui/LogTextArea.h"
#include "ui/MenuBar1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace {

using Edges = AnchorLayout::Edges;
// LT keeps place and size when the window grows, LR also stretches in width, and ALL stretches in
// both directions.
const Edges LT = AnchorLayout::LeftTop();
const Edges LR = AnchorLayout::LeftRight();
const Edges ALL = AnchorLayout::AllEdges();
const QColor black(0, 0, 0);
const QColor blue(0, 70, 215);
// A default QColor is invalid, which tells the creation test to skip the colour check.
const QColor none;

// A row holds no widget pointer, only a way to find it, so the table does not depend on which
// window exists.
struct ControlRow {
    QString name;
    // Called with the window of the running test each time the row is checked.
    std::function<QWidget*(Window1*)> get;
    int page;    // -1: directly on the content area
    QRect rect;  // in content coordinates; null for the controls the design keeps out of sight
    // Compared with shownText(), so it means the label, caption, title, content or current choice,
    // depending on the class.
    QString text;
    QString tip;
    // The control's own hidden flag, not whether it can be seen at the moment; a control on a page
    // in the background still counts as visible.
    bool visible;
    bool enabled;
    int pixels;  // 12, or 0 for the default size
    // Used only by the resizing test; the rectangle itself is the one at the design size.
    Edges anchors;
    QColor colour; // text colour of labels, text fields and text areas
};

// Expands to two initialisers, the name and the accessor, so one use fills the first two fields of
// a row. The name is the member's spelling, which ties the object name to it: renaming one without
// the other fails the test.
#define C(member) QStringLiteral(#member), [](Window1* w) -> QWidget* { return w->member; }
// The same for a member of a page, reached through the window's function of that name.
#define PAGE(page, member) QStringLiteral(#member), [](Window1* w) -> QWidget* { return w->page()->member; }

// Fixed rows come first, then three loops add the controls that repeat. A hidden control may still
// have a rectangle, as LoadText does, and its place is then checked too. StatusField uses the
// macro for window members although it sits on page 1.
QList<ControlRow> designTable()
{
    QList<ControlRow> rows{
        {C(TabPanel1), -1, {8, 3, 583, 554}, "", "", true, true, 0, ALL, none},
        {C(DisplayStatus), -1, {}, "Ready", "", false, true, 0, LT, none},

        {PAGE(portPage, StaticText18), 0, {89, 93, 311, 20}, "Choose Serial Port connected to V7:", "", true, true, 0, LT, black},
        {PAGE(portPage, SerialPortMenu), 0, {89, 125, 142, 20}, "", "Choose port connected to the V7", true, true, 0, LT, none},
        {PAGE(portPage, RefreshPortButton), 0, {296, 125, 160, 20}, "Refresh Port List",
         "Refresh available port list after plugging in a USB to Serial Adapter", true, true, 0, LT, none},
        {PAGE(portPage, TestCommunicationsButton), 0, {296, 173, 160, 20}, "Test Communications", "", true, true, 0, LT, none},
        {PAGE(portPage, PortCheck), 0, {}, "", "", false, true, 0, LT, none},
        {PAGE(portPage, PortField), 0, {}, "/dev/ttyUSB0", "", false, true, 0, LT, none},

        {PAGE(firmwarePage, StaticText1), 1, {37, 39, 149, 20}, "Folder Location", "", true, true, 12, LT, blue},
        {PAGE(firmwarePage, GroupBox2), 1, {27, 55, 546, 78}, "", "", true, true, 0, LR, none},
        {PAGE(firmwarePage, DefaultButton), 1, {380, 66, 80, 20}, "Default", "", true, true, 0, LT, none},
        {PAGE(firmwarePage, BrowseButton), 1, {482, 66, 80, 20}, "Browse", "", true, true, 0, LT, none},
        {PAGE(firmwarePage, StaticText21), 1, {37, 75, 213, 20}, "Local folder for firmware files:", "", true, true, 12, LT, black},
        {PAGE(firmwarePage, FolderPath), 1, {35, 95, 525, 22}, "", "", true, true, 0, LR, black},
        {PAGE(firmwarePage, StaticText22), 1, {37, 139, 149, 20}, "Check for New Files", "", true, true, 12, LT, blue},
        {PAGE(firmwarePage, CheckNewFilesGroup), 1, {27, 155, 546, 51}, "", "", true, true, 0, LR, none},
        {PAGE(firmwarePage, GetRevButton), 1, {35, 171, 192, 20}, "Check Versions Now", "", true, true, 0, LT, none},
        {PAGE(firmwarePage, CopyNewFilesButton), 1, {352, 171, 210, 20}, "Copy New Files from Tarvonix", "", true, true, 0, LT, none},
        {PAGE(firmwarePage, SerialNumberText), 1, {37, 215, 117, 20}, "Firmware Versions", "", true, true, 12, LT, blue},
        {PAGE(firmwarePage, DownloadGroup), 1, {27, 231, 546, 155}, "", "", true, true, 0, LR, none},
        {PAGE(firmwarePage, StaticText5), 1, {81, 235, 95, 20}, "Installed in V7", "", true, true, 12, LT, black},
        {PAGE(firmwarePage, StaticText6), 1, {194, 235, 70, 20}, "Available", "", true, true, 12, LT, black},
        {PAGE(firmwarePage, LoadText), 1, {275, 235, 70, 20}, "Load", "", false, true, 12, LT, black},
        {PAGE(firmwarePage, SendV7Button), 1, {350, 251, 210, 20}, "Send All Firmware to V7", "", true, true, 0, LT, none},
        {PAGE(firmwarePage, SendV7AllButton), 1, {350, 287, 210, 20}, "Send All New Firmware to V7", "", true, true, 0, LT, none},
        {PAGE(firmwarePage, StaticText23), 1, {35, 391, 82, 20}, "Activity Log", "", true, true, 12, LT, blue},
        {PAGE(firmwarePage, GroupBox1), 1, {27, 407, 546, 142}, "", "", true, true, 0, ALL, none},
        {C(StatusField), 1, {35, 417, 528, 124}, "", "", true, true, 12, ALL, black},

        {PAGE(configurationPage, SaveConfigButton), 2, {104, 109, 230, 20}, "Save V7 Configuration...", "", true, false, 0, LT, none},
        {PAGE(configurationPage, RestoreConfigButton), 2, {104, 159, 230, 20}, "Restore V7 Configuration...", "", true, false, 0, LT, none},

        {PAGE(commandTesterPage, StaticText19), 3, {15, 37, 447, 20}, "Enter V7 command followed by RETURN:", "", true, true, 12, LT, black},
        {PAGE(commandTesterPage, EditMacrosButton), 3, {391, 38, 90, 20}, "Edit Macros", "", true, true, 0, LT, none},
        {PAGE(commandTesterPage, ClearButton), 3, {493, 38, 90, 20}, "Clear", "", true, true, 0, LT, none},
        {PAGE(commandTesterPage, TesterField), 3, {15, 65, 568, 25}, "", "", true, true, 0, LR, black},
        {PAGE(commandTesterPage, GroupBox3), 3, {15, 96, 576, 105}, "", "", true, true, 0, LT, none},
        {PAGE(commandTesterPage, TesterTermField), 3, {15, 211, 568, 329}, "", "", true, true, 0, ALL, black},

        {PAGE(captureImagePage, GroupBox4), 4, {62, 60, 490, 284}, "", "", true, true, 0, LT, none},
        {PAGE(captureImagePage, pictureBox), 4, {67, 65, 480, 272}, "", "", true, true, 0, LT, none},
        {PAGE(captureImagePage, StaticText24), 4, {67, 355, 230, 20}, "Capture Image time estimate:", "", true, true, 0, LT, black},
        {PAGE(captureImagePage, bytesReadLabel), 4, {353, 377, 194, 20}, "Bytes read:", "", false, true, 0, LT, black},
        {PAGE(captureImagePage, bytesReadText), 4, {429, 377, 100, 20}, "0", "", false, true, 0, LT, black},
        {PAGE(captureImagePage, imageBytesReadProgress), 4, {353, 409, 194, 15}, "", "", false, true, 0, LT, none},
        {PAGE(captureImagePage, CaptureImageButton), 4, {429, 436, 118, 20}, "Capture Image", "", true, true, 0, LT, none},
    };

    // The revision grid: one row per image, 20 high and 16 apart.
    const char* names[7] = {"StaticText2", "StaticText25", "StaticText26", "StaticText27",
                            "StaticText28", "StaticText281", "StaticText282"};
    // Also the first part of the object names, so it has no spaces; the captions below have them
    // where the screen shows them.
    const char* images[7] = {"MCU", "SVGA", "FPGA0", "FPGA1", "FPGA2", "FPGA3", "FPGA4"};
    const char* captions[7] = {"MCU", "SVGA", "FPGA 0", "FPGA 1", "FPGA 2", "FPGA 3", "FPGA 4"};
    for (int i = 0; i < 7; ++i) {
        // Runs from 253 to 349, so the last row ends at 369, inside DownloadGroup, which ends at
        // 386.
        const int top = 253 + 16 * i;
        const QString image = QString::fromLatin1(images[i]);
        // The index is captured by value because the accessor runs long after the loop has ended.
        rows.append({names[i], [i](Window1* w) -> QWidget* { return w->firmwarePage()->rows[i].name; }, 1,
                     {43, top, 50, 20}, image, "", true, true, 12, LT, black});
        rows.append({image + "installedText", [i](Window1* w) -> QWidget* { return w->firmwarePage()->rows[i].installedText; }, 1,
                     {81, top, 95, 20}, "---", "", true, true, 12, LT, black});
        rows.append({image + "availableText", [i](Window1* w) -> QWidget* { return w->firmwarePage()->rows[i].availableText; }, 1,
                     {194, top, 70, 20}, "missing", "", true, true, 12, LT, black});
        // Check boxes start hidden and disabled; their captions start hidden but enabled.
        rows.append({image + "check", [i](Window1* w) -> QWidget* { return w->firmwarePage()->rows[i].check; }, 1,
                     {269, top, 20, 20}, "", "", false, false, 0, LT, none});
        rows.append({image + "Text", [i](Window1* w) -> QWidget* { return w->firmwarePage()->rows[i].checkText; }, 1,
                     {291, top, i < 4 ? 47 : 70, 20}, captions[i], "", false, true, 12, LT, black});
    }

    // Three rows of five macro buttons; the second column is one point
    // further right in the lower rows.
    const int lefts[5] = {22, 137, 252, 368, 484};
    for (int index = 0; index < 15; ++index) {
        const int row = index / 5, column = index % 5;
        // The fifteen buttons share one object name, so only the index in the accessor tells them
        // apart. Index 7 is row 1, column 2: left 252, top 138, caption "Macro 8". Index 1 is the
        // exception at 136.
        rows.append({"CommandMacroButton", [index](Window1* w) -> QWidget* { return w->commandTesterPage()->CommandMacroButton[index]; },
                     3, {row == 0 && column == 1 ? 136 : lefts[column], 110 + 28 * row, 100, 20},
                     QString("Macro %1").arg(index + 1), "", true, true, 0, LT, none});
    }
    const char* estimates[4] = {"270 seconds at 4800 bps", "135 seconds at 9600 bps", "70 seconds at 19200 bps",
                                "35 seconds at 38400 bps"};
    // The tops run from 377 to 443 in steps of 22. The estimates are built disabled, as they stand
    // until a visit marks one.
    for (int i = 0; i < 4; ++i)
        rows.append({"imageTimeEstimate", [i](Window1* w) -> QWidget* { return w->captureImagePage()->imageTimeEstimate[i]; }, 4,
                     {67, 377 + 22 * i, 188, 20}, estimates[i], "", true, false, 0, LT, black});
    return rows;
}

// Tries the classes in turn. QAbstractButton covers push buttons and check boxes alike, and both
// text area classes are tried because neither derives from the other.
QString shownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text();
    if (auto* area = qobject_cast<QTextEdit*>(w))
        return area->toPlainText();
    if (auto* area = qobject_cast<QPlainTextEdit*>(w))
        return area->toPlainText();
    if (auto* menu = qobject_cast<QComboBox*>(w))
        return menu->currentText();
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title();
    // The tab control, the progress bar and the picture have no text of this kind. A null string
    // equals the "" in their rows.
    return {};
}

QColor textColour(QWidget* w)
{
    // Line edits and text areas paint their text in the Text role, labels in WindowText. Asking
    // for the wrong role would give a colour that is not the one shown.
    const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractScrollArea*>(w);
    return w->palette().color(QPalette::Active, field ? QPalette::Text : QPalette::WindowText);
}

int pageOf(Window1* window, QWidget* w)
{
    for (int page = 0; page < window->TabPanel1->count(); ++page) {
        // isAncestorOf() looks through any depth, so a control inside a group box still belongs to
        // its page. The tab control is no descendant of its own pages and gives -1.
        if (window->TabPanel1->widget(page)->isAncestorOf(w))
            return page;
    }
    return -1;
}

class WindowDesignTest : public WindowTest {};

TEST_F(WindowDesignTest, EveryControlIsBuiltAsDesigned)
{
    // The states at creation, before any page selection has changed them.
    for (const ControlRow& row : designTable()) {
        SCOPED_TRACE(row.name.toStdString());
        QWidget* w = row.get(window);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), row.name);
        EXPECT_EQ(pageOf(window, w), row.page);
        EXPECT_EQ(shownText(w), row.text);
        EXPECT_EQ(w->toolTip(), row.tip);
        // isVisible() would be false for all of them here, because the window has not been shown
        // yet.
        EXPECT_EQ(!w->isHidden(), row.visible);
        EXPECT_EQ(w->isEnabled(), row.enabled);
        if (row.pixels) {
            EXPECT_EQ(w->font().pixelSize(), row.pixels);
        } else if (w != window->captureImagePage()->StaticText24) {
            EXPECT_EQ(w->font(), QApplication::font(w)) << "the default size";
        }
        if (row.colour.isValid()) {
            EXPECT_EQ(textColour(w), row.colour);
        }
    }

    // Comes after the checks above because selecting a page sets up its controls and would change
    // the states at creation.
    showWindow();
    for (int page = 0; page < 5; ++page) {
        selectPage(page);
        for (const ControlRow& row : designTable()) {
            // Leaves out controls without a designed place and those of other pages. Controls
            // directly on the content area are checked on each page, so they must not move when
            // the page changes.
            if (row.rect.isNull() || (row.page != page && row.page != -1))
                continue;
            SCOPED_TRACE(QString("%1 on page %2").arg(row.name).arg(page).toStdString());
            EXPECT_EQ(designRect(row.get(window)), row.rect);
        }
    }
}

TEST_F(WindowDesignTest, ResizingFollowsTheAnchors)
{
    showWindow();
    // The design measures the content area while resize() takes the whole window, so the height of
    // the rest is added to each size asked for.
    const int menuHeight = window->height() - content()->height();
    EXPECT_EQ(content()->size(), QSize(600, 580)) << "the design size is the content area's";

    struct Case {
        QSize content;
        QSize expected;
    };
    // The second size grows in width alone. The third is too small and ends at 600 x 570, which is
    // 10 lower than the design, so heights must shrink as well as grow.
    for (const Case& c : {Case{{700, 650}, {700, 650}}, Case{{640, 580}, {640, 580}}, Case{{100, 100}, {600, 570}}}) {
        window->resize(c.content.width(), c.content.height() + menuHeight);
        // Lets the pending layout work run before the sizes are read.
        QApplication::processEvents();
        ASSERT_EQ(content()->size(), c.expected) << "at least 600 x 570";
        const int dx = c.expected.width() - 600, dy = c.expected.height() - 580;
        for (int page = 0; page < 5; ++page) {
            selectPage(page);
            for (const ControlRow& row : designTable()) {
                if (row.rect.isNull() || (row.page != page && row.page != -1))
                    continue;
                SCOPED_TRACE(QString("%1 at %2 x %3").arg(row.name).arg(c.expected.width()).arg(c.expected.height())
                                 .toStdString());
                // Left and top stay, and only the anchored sides move. At 700 x 650 the change is
                // 100 and 70, so GroupBox1 grows from 546 x 142 to 646 x 212. At the smallest size
                // its height becomes 132.
                QRect expected = row.rect;
                if (row.anchors.testFlag(AnchorLayout::Right))
                    expected.setWidth(expected.width() + dx);
                if (row.anchors.testFlag(AnchorLayout::Bottom))
                    expected.setHeight(expected.height() + dy);
                EXPECT_EQ(designRect(row.get(window)), expected);
            }
        }
    }
}

TEST_F(WindowDesignTest, FrameTimersAndControlDetails)
{
    EXPECT_EQ(window->windowTitle(), "Tarvonix V7 Utility");
    EXPECT_EQ(window->menuBar(), window->menuBar1);
    EXPECT_EQ(window->TabPanel1->count(), 5);
    const QStringList captions{"Port", "Firmware", "Configuration", "Command Tester", "Capture Image"};
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(window->TabPanel1->tabText(page), captions[page]);
    EXPECT_EQ(window->TabPanel1->currentIndex(), 0);
    EXPECT_EQ(window->TabPanel1->tabBar()->font().pixelSize(), 12);

    // The timers wait for the operations that start them.
    EXPECT_FALSE(window->captureImagePage()->Timer1->isActive());
    EXPECT_EQ(window->captureImagePage()->Timer1->interval(), 500);
    EXPECT_FALSE(window->captureImagePage()->Timer1->isSingleShot());
    EXPECT_FALSE(window->firmwarePage()->FTPTimer->isActive());
    EXPECT_EQ(window->firmwarePage()->FTPTimer->interval(), 250);
    EXPECT_TRUE(window->firmwarePage()->FTPTimer->isSingleShot());
    // Compares addresses: the window and the platform layer must share one serial port object.
    EXPECT_EQ(&Platform::serial(), window->Serial1);
    EXPECT_EQ(window->Serial1->baudRate(), 38400);

    // No button answers Return.
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // Both flags count, because in a dialog an auto-default button becomes the default one
        // when it gets the focus.
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }

    for (QLabel* label : {window->firmwarePage()->StaticText5, window->firmwarePage()->StaticText6, window->firmwarePage()->row(FirmwareImage::MCU).installedText,
                          window->firmwarePage()->row(FirmwareImage::FPGA4).availableText})
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter)) << label->objectName().toStdString();
    EXPECT_TRUE(window->firmwarePage()->LoadText->alignment().testFlag(Qt::AlignLeft));
    EXPECT_TRUE(window->captureImagePage()->StaticText24->font().underline());
    // Only the size is compared, as the underline makes the whole font differ from the default.
    EXPECT_EQ(window->captureImagePage()->StaticText24->font().pointSizeF(), QApplication::font(window->captureImagePage()->StaticText24).pointSizeF());
    // By default a QLabel guesses whether its text is markup. Plain text makes characters such as
    // "<" appear as they are.
    for (QLabel* label : window->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();

    EXPECT_TRUE(window->StatusField->isReadOnly());
    EXPECT_EQ(window->StatusField->palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 255));
    EXPECT_TRUE(window->commandTesterPage()->TesterTermField->isReadOnly());
    EXPECT_EQ(window->commandTesterPage()->TesterTermField->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(window->commandTesterPage()->TesterTermField->tabChangesFocus());
    EXPECT_EQ(window->captureImagePage()->imageBytesReadProgress->maximum(), 4000);
    EXPECT_EQ(window->captureImagePage()->imageBytesReadProgress->value(), 0);
    // As a child of the label, the number is hidden and moved together with it.
    EXPECT_EQ(window->captureImagePage()->bytesReadText->parentWidget(), window->captureImagePage()->bytesReadLabel);
    EXPECT_EQ(window->captureImagePage()->pictureBox->parentWidget(), window->captureImagePage()->GroupBox4);
    EXPECT_EQ(window->captureImagePage()->pictureBox->focusPolicy(), Qt::NoFocus);
    ASSERT_FALSE(sample().isNull()) << "the carried placeholder picture";
    // The same cache key means that the picture box holds the shared placeholder and not one
    // loaded separately.
    EXPECT_EQ(window->captureImagePage()->pictureBox->backdrop().cacheKey(), sample().cacheKey());
    // The property counts from 0 while the captions count from 1, so "Macro 1" carries 0.
    for (int index = 0; index < 15; ++index)
        EXPECT_EQ(window->commandTesterPage()->CommandMacroButton[index]->property("index").toInt(), index);
}

TEST_F(WindowDesignTest, BuildingRunsNoHandler)
{
    // The fixture has already built a window, so it is destroyed first to watch the building
    // itself from a known value.
    Window1::destroyInstance();
    // No page has this number. If the change handler ran while the window was built, it would
    // overwrite it with a page number.
    Globals.m_TabPanel = 42;
    window = Window1::instance();
    EXPECT_EQ(Globals.m_TabPanel, 42) << "the page control's design selection ran no change handler";
    EXPECT_TRUE(window->mStartup);
    EXPECT_EQ(window->portPage()->m_Port, 0);

    // The same selection made afterwards runs it, as a user's would.
    window->TabPanel1->setCurrentIndex(2);
    EXPECT_EQ(Globals.m_TabPanel, 2);
}

TEST_F(WindowDesignTest, TheMacroBoxEndsAtThePageControlsEdgeAndHoldsItsButtonsInView)
{
    showWindow();
    selectPage(3);
    const QRect page = designRect(window->TabPanel1->widget(3));
    const QRect box = designRect(window->commandTesterPage()->GroupBox3);
    // At its designed width the box's right edge meets the page control's frame.
    EXPECT_LE(box.right(), designRect(window->TabPanel1).right());
    // contentsRect() is in the box's own coordinates, so its corner is mapped to the content area,
    // where the buttons' rectangles are measured too.
    const QRect inside(window->commandTesterPage()->GroupBox3->mapTo(content(), window->commandTesterPage()->GroupBox3->contentsRect().topLeft()),
                       window->commandTesterPage()->GroupBox3->contentsRect().size());
    // The last button reaches to 484 + 100 = 584 and 166 + 20 = 186, against 591 and 201 for the
    // outer edges of the box. The page is checked as well, because it could cut off a button that
    // the box still holds.
    for (QPushButton* button : window->commandTesterPage()->CommandMacroButton) {
        EXPECT_TRUE(inside.contains(designRect(button))) << button->text().toStdString();
        EXPECT_TRUE(page.contains(designRect(button))) << button->text().toStdString() << " is cut by the page";
    }
}

TEST_F(WindowDesignTest, FocusFollowsTheDesignedOrderOnEachPage)
{
    QList<QWidget*> tester{window->commandTesterPage()->EditMacrosButton, window->commandTesterPage()->ClearButton, window->commandTesterPage()->TesterField};
    for (QPushButton* button : window->commandTesterPage()->CommandMacroButton)
        tester.append(button);
    tester.append(window->commandTesterPage()->TesterTermField);
    // One list for each of the first four pages. The check boxes are listed although they start
    // hidden and disabled, because the focus chain contains widgets in any state.
    const QList<QList<QWidget*>> orders{
        {window->portPage()->SerialPortMenu, window->portPage()->RefreshPortButton, window->portPage()->TestCommunicationsButton},
        {window->firmwarePage()->DefaultButton, window->firmwarePage()->BrowseButton, window->firmwarePage()->FolderPath, window->firmwarePage()->GetRevButton,
         window->firmwarePage()->CopyNewFilesButton, window->firmwarePage()->SendV7Button, window->firmwarePage()->SendV7AllButton, window->firmwarePage()->row(FirmwareImage::MCU).check,
         window->firmwarePage()->row(FirmwareImage::SVGA).check, window->firmwarePage()->row(FirmwareImage::FPGA0).check, window->firmwarePage()->row(FirmwareImage::FPGA1).check, window->firmwarePage()->row(FirmwareImage::FPGA2).check, window->firmwarePage()->row(FirmwareImage::FPGA3).check,
         window->firmwarePage()->row(FirmwareImage::FPGA4).check, window->StatusField},
        {window->configurationPage()->SaveConfigButton, window->configurationPage()->RestoreConfigButton},
        tester,
    };
    for (const QList<QWidget*>& order : orders) {
        QList<QWidget*> chain;
        QWidget* w = order.first();
        // The chain is a ring through all widgets of the window, so the walk ends when it is back
        // at the start. Widgets outside the list are passed over, which means that only the order
        // of the listed ones is compared. The test sits at the end because the walk begins on the
        // very widget that stops it.
        do {
            if (order.contains(w))
                chain.append(w);
            w = w->nextInFocusChain();
        } while (w != order.first());
        EXPECT_EQ(chain, order) << order.first()->objectName().toStdString();
    }
    // The capture page has no order to compare. Instead, its other widgets must not accept the Tab
    // key, which leaves the button as the one possible stop.
    for (QWidget* w : window->TabPanel1->widget(4)->findChildren<QWidget*>()) {
        if (w != window->captureImagePage()->CaptureImageButton) {
            EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
        }
    }
}

} // namespace
