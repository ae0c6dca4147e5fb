#pragma once

#include <QByteArray>

// The V7's answer to "#BMP;": a BMP file of its 480 x 272 screen with one
// byte per pixel and a colour table of 256 entries, 131638 bytes.
QByteArray screenBitmap();
// The same with a header that is not the device's (a 320 pixel width).
QByteArray screenBitmapWithWrongHeader();
