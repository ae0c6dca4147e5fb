#pragma once

// State of the screen capture.
struct ImagePageModule {
    // True while the capture canvas shows a completely received picture.
    bool m_imageAvailable = false;
    // Above 0 while a capture runs.
    int m_bitmapReadState = 0;
};

extern ImagePageModule ImagePage;
