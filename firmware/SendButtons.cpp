#include "ui/Window1.h"

bool Window1::LoadFirmware() { return true; }

void Window1::SendV7Button_Action() {}

void Window1::SendV7AllButton_Action() {}
