/*
 * Runs BeginLoad over a folder with images for MCU, SVGA and FPGA 0 to 4, and checks which of them
 * reach the device and how the loading window ends. SetUp prepares a run in which every load can
 * succeed, with file names, available texts and the device's later revision answers in step. A
 * case then changes globals, the view or the device before the run starts. Results come from what
 * the device received and from the log history, so both what was started and what arrived can be
 * seen.
 */
#include "core/Globals.h"
#include "core/VersionedFilename.h"
#include "loader/LoadSequence.h"
#include "tests/loader/LoaderFixture.h"

namespace {

using Target = V7Device::Target;

// Every image in the firmware folder, each newer than the device's.
class SequenceTest : public LoaderTest {
public:
    // Gives the case lambdas, which are not members of the class, a way to the prompts.
    ScriptedPrompts& dialogs() { return prompts; }

protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        Globals.m_strSVGAVersion = "01.20";
        for (int image = 0; image < kScannedImageCount; ++image) {
            const FirmwareImageInfo& info = imageInfo(image);
            const QString name = QStringLiteral("%1%2%3").arg(QLatin1String(info.prefix)).arg(200 + image).arg(
                QLatin1String(info.extension));
            VersionedFilename.of(info.image) = name;
            view.available[info.image] = QStringLiteral("02.%1").arg(image, 2, 10, QLatin1Char('0'));
            // Image 0 is the MCU and image 1 the SVGA. The rest are FPGA files whose index is the
            // image number less 2, so image 4 is FPGA 2, with 204 in its name and 02.04 as its
            // available text.
            if (image == 0)
                writeFile(name, hexImage({{0x4000, pattern(256, image)}}));
            else if (image == 1)
                writeFile(name, hexImage({{0x1D000000, pattern(1024, image)}}));
            else
                writeFile(name, fpgaImageFile(1500, image - 2));
        }
        auto& after = device->config().revisionsAfterLoad;
        after["#RVM;"] = "02.00";
        after["#RVS;"] = "02.01";
        // These answers agree with the available texts: FPGA 2 is image 4, so it reports 02.04
        // after its load.
        for (int k = 0; k < 5; ++k)
            after[QStringLiteral("#RVF0%1;").arg(k)] = QStringLiteral("02.0%1").arg(k + 2).toLatin1();
    }

    // The images that reached the device whole, in the sequence's names.
    QStringList loaded() const
    {
        QStringList out;
        // The final block is sent only after the data blocks, so a load that was cancelled or
        // given up does not count. The list is built in a fixed order and says nothing of the
        // order in time.
        if (device->received(Target::MCU).finalBlocks)
            out << "MCU";
        if (device->received(Target::SVGA).finalBlocks)
            out << "SVGA";
        for (int k : device->loadedFpgaImages().keys())
            out << QStringLiteral("FPGA %1").arg(k);
        return out;
    }

    // The images the sequence started, from its own lines.
    QStringList started() const
    {
        QStringList out;
        // Uses history, which survives a cleared log. Cutting 6 characters at position 9 turns
        // "Starting FPGA 3" into "FPGA 3"; the FPGA loader's own line is left out, as it would
        // yield "FPGA f".
        for (const QString& line : view.history) {
            if (line.startsWith("Starting FPGA ") && line != "Starting FPGA firmware load")
                out << line.mid(9, 6);
        }
        return out;
    }
};

struct SequenceCase {
    const char* name;
    std::function<void(SequenceTest&, FakeLoadView&, V7Device::Config&)> setUp;
    QStringList loaded;
    QString failureLine; // empty: the run succeeds
};

class LoadSequence : public SequenceTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(LoadSequence, IncludesStopsAndEnds)
{
    const SequenceCase& c = GetParam();
    c.setUp(*this, view, device->config());
    BeginLoad();

    EXPECT_EQ(loaded(), c.loaded);
    const bool failed = !c.failureLine.isEmpty();
    // A cancelled run has no failure line either, so its window closes as after a success.
    EXPECT_EQ(view.closed, !failed && !Globals.m_Verbose);
    if (failed || Globals.m_Verbose) {
        EXPECT_EQ(view.buttonCaption, "Close");
        EXPECT_EQ(view.progressMaximum, 100);
        EXPECT_EQ(view.progressValue, 100);
        EXPECT_EQ(view.activity.last(), "Click \"Close\" to close this window\n ");
    } else {
        EXPECT_EQ(view.buttonCaption, "Cancel");
    }
    if (failed) {
        // The closing hint is the last line, so the failure line stands just before it.
        EXPECT_EQ(view.activity.value(view.activity.size() - 2), c.failureLine);
    }
}

// Serves both as a case of its own and as the base that other cases build on.
void sendAll(SequenceTest&, FakeLoadView&, V7Device::Config&) { Globals.m_sendAll = true; }

const QStringList kAll{"MCU", "SVGA", "FPGA 0", "FPGA 1", "FPGA 2", "FPGA 3", "FPGA 4"};

INSTANTIATE_TEST_SUITE_P(
    Runs, LoadSequence,
    ::testing::Values(
        SequenceCase{"SendAllLoadsEveryImageInOrder", sendAll, kAll, {}},
        SequenceCase{"SendAllWithoutSvgaBoardStopsAfterMcu",
                     [](SequenceTest& t, FakeLoadView& v, V7Device::Config& c) {
                         sendAll(t, v, c);
                         // Without the board the run ends after the MCU, and the FPGA images are
                         // not tried either.
                         Globals.m_SVGAinstalled = false;
                         c.values["#RVS;"] = "99.99";
                         c.revisionsAfterLoad.remove("#RVS;");
                     },
                     {"MCU"}, {}},
        SequenceCase{"McuBelow0110StopsAfterMcu",
                     [](SequenceTest& t, FakeLoadView& v, V7Device::Config& c) {
                         sendAll(t, v, c);
                         // 01.09 is just below 01.10, the lowest MCU revision with which the run
                         // goes on.
                         c.revisionsAfterLoad["#RVM;"] = "01.09";
                     },
                     {"MCU"}, {}},
        SequenceCase{"AdvancedModeLoadsTheCheckedImages",
                     [](SequenceTest& t, FakeLoadView& v, V7Device::Config& c) {
                         sendAll(t, v, c);
                         // Send-all is still set, yet only the two checked images go out.
                         Globals.m_AdvancedMode = true;
                         v.checked[FirmwareImage::MCU] = true;
                         v.checked[FirmwareImage::FPGA2] = true;
                     },
                     {"MCU", "FPGA 2"}, {}},
        SequenceCase{"AdvancedModeGateRunsWithoutTheMcuImage",
                     [](SequenceTest& t, FakeLoadView& v, V7Device::Config& c) {
                         sendAll(t, v, c);
                         Globals.m_AdvancedMode = true;
                         // 109 stands for 01.09. The gate looks at the installed revision even
                         // though this run loads no MCU image, and so the checked FPGA 1 is not
                         // sent.
                         Globals.m_dwMcuVersion = 109;
                         v.checked[FirmwareImage::FPGA1] = true;
                     },
                     {}, {}},
        SequenceCase{"SendNewLoadsTheFlaggedImagesOnly",
                     [](SequenceTest&, FakeLoadView& v, V7Device::Config&) {
                         Globals.m_sendNew = true;
                         // FPGA 3 goes out although no SVGA board is installed, and the check mark
                         // on the MCU counts for nothing in this mode.
                         Globals.m_SVGAinstalled = false;
                         v.flagged[FirmwareImage::FPGA3] = true;
                         v.checked[FirmwareImage::MCU] = true;
                     },
                     {"FPGA 3"}, {}},
        SequenceCase{"NeitherModeLoadsNothing", [](SequenceTest&, FakeLoadView&, V7Device::Config&) {}, {}, {}},
        SequenceCase{"VerboseLoggingKeepsTheWindowOpen",
                     [](SequenceTest&, FakeLoadView&, V7Device::Config&) { Globals.m_Verbose = true; }, {}, {}},
        SequenceCase{"FailedImageEndsTheRun",
                     [](SequenceTest& t, FakeLoadView& v, V7Device::Config& c) {
                         sendAll(t, v, c);
                         // Once FPGA 2 fails, FPGA 3 and FPGA 4 are not tried.
                         VersionedFilename.m_2strpath = "-";
                     },
                     {"MCU", "SVGA", "FPGA 0", "FPGA 1"}, "FPGA 2 firmware load failed"},
        SequenceCase{"FailedMcuEndsTheRun",
                     [](SequenceTest& t, FakeLoadView& v, V7Device::Config& c) {
                         sendAll(t, v, c);
                         c.bootIdentity = "??";
                     },
                     {}, "MCU firmware load failed"},
        SequenceCase{"CancelConfirmedInMcuStopsTheRun",
                     [](SequenceTest& t, FakeLoadView& v, V7Device::Config& c) {
                         sendAll(t, v, c);
                         t.dialogs().cautionAnswers = {true};
                         v.onProgress = [](int update) {
                             if (update == 2)
                                 Globals.m_cancelling = true;
                         };
                     },
                     {}, {}},
        SequenceCase{"CancelConfirmedInSvgaGoesOnWithFpga",
                     [](SequenceTest& t, FakeLoadView& v, V7Device::Config& c) {
                         sendAll(t, v, c);
                         t.dialogs().cautionAnswers = {true};
                         // The main firmware takes the line back from the board.
                         c.passThroughReply = "OK";
                         c.passThroughTimeoutUs = 5'000'000;
                         v.onProgress = [](int) {
                             // The caption tells which image is loading, so the MCU's updates pass
                             // untouched. A confirmed cancel here ends the SVGA load only, unlike
                             // one during the MCU load, which ends the run.
                             if (Globals.m_strCaption == "SVGA" && !Globals.m_cancelling)
                                 Globals.m_cancelling = true;
                         };
                     },
                     {"MCU", "FPGA 0", "FPGA 1", "FPGA 2", "FPGA 3", "FPGA 4"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, SendNewWithOnlyFpga3)
{
    Globals.m_sendNew = true;
    Globals.m_SVGAinstalled = false;
    view.flagged[FirmwareImage::FPGA3] = true;
    BeginLoad();
    EXPECT_EQ(started(), QStringList{"FPGA 3"});
    // The index still names the FPGA that was loaded last.
    EXPECT_EQ(Globals.m_FPGA_ix, 3);
}

TEST_F(SequenceTest, SendAllWinsOverSendNew)
{
    Globals.m_sendAll = true;
    Globals.m_sendNew = true;
    BeginLoad();
    EXPECT_EQ(started(), (QStringList{"FPGA 0", "FPGA 1", "FPGA 2", "FPGA 3", "FPGA 4"}));
    // No image is flagged, so send-new by itself would load nothing; seven loads show that
    // send-all decided.
    EXPECT_EQ(loaded().size(), 7);
}

} // namespace
