#pragma once

#include <functional>

class Clock;
class QObject;
class Prompts;
class QString;
class SerialPort;

// The platform seams in force: the clock, the dialogs, the one serial port
// that all device traffic passes through, and the making of folders. The
// application installs the real ones at start; tests install their own.
namespace Platform {
Clock& clock();
void setClock(Clock* clock);

Prompts& prompts();
void setPrompts(Prompts* prompts);

// The main window's port; a closed port that reads and writes nothing while
// none is installed.
SerialPort& serial();
void setSerial(SerialPort* port);

// Makes the port object that the main window owns: a terminal port, or what
// a test installed.
SerialPort* makeSerialPort(QObject* parent);

// Makes one folder as mkdir(2) does, with the system's maker unless a test
// installed another; 0, or the system's error number.
int makeFolder(const QString& path);
void setFolderMaker(std::function<int(const QString&)> maker);

// Ends the program with exit code 0 once control is back in the event loop.
void quit();
void setQuitHandler(std::function<void()> handler);
// Whether quit() was called during this run.
bool quitRequested();
void setSerialPortFactory(std::function<SerialPort*(QObject*)> factory);

// Tests start each case afresh: the real clock and the closed port, no
// dialogs, the terminal port factory, the system's folder maker, no quit
// handler and no quit requested.
void reset();
} // namespace Platform
