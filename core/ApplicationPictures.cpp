#include "core/ApplicationPictures.h"

#include "core/RegularFile.h"
#include "core/Resources.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

namespace {
struct Pictures {
    QPixmap icon48;
    QPixmap icon48mask;
    QPixmap sample;
};

// Released while the application object still exists, as pixmaps must be.
Pictures& pictures()
{
    static Pictures kept;
    static const bool releasedAtExit = (qAddPostRoutine([] { pictures() = {}; }), true);
    Q_UNUSED(releasedAtExit);
    return kept;
}

QImage carriedPicture(const char* fileName)
{
    return QImage::fromData(readRegularFile(applicationShareFolder() + QLatin1String(fileName)).value_or(QByteArray()));
}

// Only a loaded picture is kept, so a missing file is looked for again.
QPixmap kept(QPixmap& cache, const char* fileName)
{
    if (cache.isNull())
        cache = QPixmap::fromImage(carriedPicture(fileName));
    return cache;
}

// Multiplies the icon's alpha by the mask's gray values over the mask's own
// extent; what the mask does not cover stays opaque.
QImage withMask(const QImage& icon, const QImage& mask)
{
    QImage result = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull())
        return result;
    QImage alpha = mask.convertToFormat(QImage::Format_Grayscale8).copy();
    alpha.reinterpretAsFormat(QImage::Format_Alpha8);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, alpha);
    return result;
}
} // namespace

QPixmap icon48()
{
    QPixmap& cache = pictures().icon48;
    if (cache.isNull()) {
        const QImage icon = carriedPicture("icon-48.png");
        if (icon.isNull())
            return {};
        cache = QPixmap::fromImage(withMask(icon, icon48mask().toImage()));
    }
    return cache;
}

QPixmap icon48mask()
{
    return kept(pictures().icon48mask, "icon-48-mask.png");
}

QPixmap sample()
{
    return kept(pictures().sample, "sample.png");
}
