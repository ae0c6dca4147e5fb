#include "ui/Window1.h"

void Window1::SetAdvancedControls(bool) {}
