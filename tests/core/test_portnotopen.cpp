#include "config/SaveRestoreV7Config.h"
#include "core/Globals.h"
#include "core/RadioState.h"
#include "loader/FPGALoader.h"
#include "loader/MCULoader.h"
#include "tests/support/TestSupport.h"

namespace {

// Every exchange on a port that did not open ends at once with what a port
// that does not answer gives: no write, no poll, no pause, no retry.
struct Parts {
    SimulatedPort& port;
    RecordingSink& sink;
    ScriptedPrompts& prompts;
};

struct ExchangeCase {
    const char* name;
    // Runs the exchange and checks its outcome.
    std::function<void(Parts&)> run;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class PortNotOpenTest : public DeviceTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(PortNotOpenTest, AnExchangeEndsAtOnceAsOnASilentPort)
{
    ASSERT_FALSE(port->isOpen());
    EXPECT_TRUE(port->gone());
    Parts parts{*port, sink, prompts};
    GetParam().run(parts);
    EXPECT_EQ(clock.microseconds(), 0) << "no virtual time passed";
    EXPECT_TRUE(device->wire().isEmpty());
}

const ExchangeCase kExchanges[] = {
    {"refresh",
     [](Parts& t) {
         Globals.m_FirmwareStatus = QStringLiteral("Main");
         EXPECT_FALSE(RadioState.Refresh(10));
         EXPECT_EQ(Globals.m_FirmwareStatus, "Unknown");
         EXPECT_EQ(Globals.m_dwBaudRate, 0);
         EXPECT_EQ(t.port.baudRate(), 4800) << "left where a search that found nothing leaves it";
         EXPECT_TRUE(t.sink.messages().isEmpty());
     }},
    {"readCommand",
     [](Parts& t) {
         Globals.m_FirmwareStatus = QStringLiteral("Main");
         EXPECT_FALSE(RadioState.SendReadCommand(QStringLiteral("#RVM;")));
         EXPECT_EQ(t.sink.messages(), QStringList{"Failed to get proper response to #RVM; command"});
     }},
    {"mcuBlock",
     [](Parts&) {
         EXPECT_FALSE(MCULoader.WriteBlockToRadio(QByteArray(133, '\0'), 133, QStringLiteral("AN")));
         EXPECT_EQ(MCULoader.m_dwCurrentBlockRetries, 0u) << "no further attempt";
     }},
    {"fpgaEntry",
     [](Parts& t) {
         Globals.m_strCaption = QStringLiteral("FPGA 0");
         EXPECT_FALSE(FPGALoader.EnterDownloadMode());
         EXPECT_EQ(t.sink.messages(), (QStringList{"FPGA 0 Bootstrap Loader did not echo \"D\"",
                                                   "Remove power and retry firmware load"}));
     }},
    {"configurationRead",
     [](Parts& t) {
         EXPECT_FALSE(SaveRestoreV7Config.SaveEEPROMData());
         EXPECT_TRUE(SaveRestoreV7Config.m_portGone);
         EXPECT_EQ(t.prompts.messages, QStringList{"*Unable to read EEPROM address 000.000"});
     }},
};

INSTANTIATE_TEST_SUITE_P(Exchanges, PortNotOpenTest, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
