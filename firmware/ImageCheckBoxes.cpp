#include "ui/Window1.h"

void Window1::MCUcheck_Action() {}
void Window1::SVGAcheck_Action() {}
void Window1::FPGA0check_Action() {}
void Window1::FPGA1check_Action() {}
void Window1::FPGA2check_Action() {}
void Window1::FPGA3check_Action() {}
void Window1::FPGA4check_Action() {}

void Window1::MCUcheck_Close() {}
void Window1::SVGAcheck_Close() {}
void Window1::FPGA0check_Close() {}
void Window1::FPGA1check_Close() {}
void Window1::FPGA2check_Close() {}
void Window1::FPGA3check_Close() {}
void Window1::FPGA4check_Close() {}
