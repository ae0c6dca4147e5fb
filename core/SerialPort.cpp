#include "core/SerialPort.h"

#include <chrono>
#include <thread>

bool SerialPort::waitForInput(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}
