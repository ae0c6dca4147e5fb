#include "loader/LoadView.h"

namespace {
class NoLoadView : public LoadView {
public:
    void clearActivityLog() override {}
    void appendActivityLog(const QString&) override {}
    void redrawLoadWindow() override {}
    void setProgressMaximum(qint64) override {}
    void setProgressValue(qint64) override {}
    void setButtonCaption(const QString&) override {}
    void closeLoadWindow() override {}
    QString availableText(FirmwareImage) override { return QStringLiteral("missing"); }
    void setInstalledText(FirmwareImage, const QString&) override {}
    bool imageChecked(FirmwareImage) override { return false; }
    bool newAvailable(FirmwareImage) override { return false; }
};

LoadView* g_view = nullptr;
} // namespace

LoadView& loadView()
{
    static NoLoadView fallback;
    return g_view ? *g_view : fallback;
}

void setLoadView(LoadView* view) { g_view = view; }
