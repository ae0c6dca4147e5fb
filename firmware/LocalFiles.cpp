#include "ui/Window1.h"

void Window1::Checklocalfiles() {}

QString Window1::GetNewestVersion(const QString&, const QStringList&, qsizetype&, const QString&) { return {}; }
