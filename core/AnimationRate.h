#pragma once

class QWidget;

// Lets the style animate the widget (a progress bar's moving stripes or busy
// indicator) at most once every intervalMs instead of at the style's own 60
// frames a second. Each frame repaints the widget, and the loading window's
// bar animates through whole loads.
void limitAnimationRate(QWidget* widget, int intervalMs);
