#pragma once

#include <QPixmap>

// The pictures that the program carries in its share folder. Each is loaded
// by its first successful call and then kept for the program's life, so every
// caller gets the same picture; a failed load keeps nothing and returns a null
// pixmap, and the next call tries again.

// "icon-48.png" with the gray values of icon48mask() as its transparency.
QPixmap icon48();
// "icon-48-mask.png": white where the icon is opaque, black where it is clear.
QPixmap icon48mask();
// "sample.png": the placeholder of the screen-capture canvas.
QPixmap sample();
