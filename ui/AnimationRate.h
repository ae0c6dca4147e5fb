#pragma once

class QProgressBar;
class QWidget;

// Lets the style animate the widget (a progress bar's moving stripes or busy
// indicator) at most once every intervalMs instead of at the style's own 60
// frames a second. Each frame repaints the widget, and the loading window's
// bar animates through whole loads.
void limitAnimationRate(QWidget* widget, int intervalMs);

// Sets the bar's value, drawn at once, unless the bar was given a value less
// than intervalMs ago: that value is left for the next one to come later
// (a full or an empty bar is always set). A load sets its bar after every
// block, and each visible change is a repaint.
void setProgressValueAtRate(QProgressBar* bar, int value, int intervalMs);
