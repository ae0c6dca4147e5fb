#pragma once

#include "core/SerialPortList.h"
#include "tests/support/TestSupport.h"

class Window1;

// The main window with its real start-up, a simulated device on a
// simulated port in the system's list, temporary home folders and a
// virtual clock.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file as name and value lines ("First" = 1 is added
    // unless the lines name it).
    void writePrefs(QStringList lines);
    QStringList prefsLines() const;
    // Creates the main window, which runs the start-up.
    Window1* start();
    // Builds the main window without running the start-up.
    Window1* build();
    QString firmwareFolder() const { return home.data() + QStringLiteral("Tarvonix/V7 Firmware/"); }
    void addFirmwareFiles(const QString& folder, const QStringList& names);
    // The main log without the time stamps.
    QStringList logLines() const;
    // The host's commands at the given speed, in order, one entry per write.
    QStringList writesAt(int baud) const;

    TemporaryHome home;
    VirtualClock clock;
    ScriptedPrompts prompts;
    V7Device device;
    SimulatedPort* port = nullptr;
    QList<SerialPortEntry> ports{{"ttyS0", "/dev/ttyS0"}, {"ttyV7sim", "/dev/ttyV7sim"}};
    int quits = 0;
    // The port is held by another program when the main window makes it.
    bool portHeldElsewhere = false;
};
