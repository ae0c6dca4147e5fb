#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Loads the SVGA board's Intel HEX image through the main firmware's
// pass-through and the board's boot block. Works on MCULoader's state.
struct SVGALoaderModule {
    bool Load();
    bool Load2(const QString& name);
    bool EnterDownloadMode();
    bool ComposeBlock();
    bool WriteBlockToRadio(const QByteArray& block, quint32 count, const QString& expected);
    void ComposePostLoadReset();
};

extern SVGALoaderModule SVGALoader;
