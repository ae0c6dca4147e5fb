#include "ui/Window1.h"

bool Window1::CheckV7Version() { return false; }

void Window1::CheckNewVersion() {}

void Window1::GetRevButton_Action() {}
