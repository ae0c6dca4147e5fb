#pragma once

#include "loader/LoadView.h"
#include "tests/sim/FirmwareFiles.h"
#include "tests/support/TestSupport.h"

#include <QMap>
#include <QTemporaryDir>

#include <functional>

// Records what the loaders show: the loading window's log (direct appends
// and routed status lines alike), its bar and button, and the firmware page.
class FakeLoadView : public LoadView {
public:
    void clearActivityLog() override { activity.clear(); }
    void appendActivityLog(const QString& text) override { log(text); }
    // A line in the log; history keeps it when the log is cleared.
    void log(const QString& text)
    {
        activity.append(text);
        history.append(text);
    }
    void redrawLoadWindow() override {}
    void setProgressMaximum(qint64 maximum) override { progressMaximum = maximum; }
    void setProgressValue(qint64 value) override;
    void setButtonCaption(const QString& caption) override { buttonCaption = caption; }
    void closeLoadWindow() override { closed = true; }
    QString availableText(FirmwareImage image) override { return available.value(image, QStringLiteral("missing")); }
    void setInstalledText(FirmwareImage image, const QString& text) override { installed[image].append(text); }
    bool imageChecked(FirmwareImage image) override { return checked.value(image); }
    bool newAvailable(FirmwareImage image) override { return flagged.value(image); }

    QStringList activity;
    QStringList history;
    qint64 progressMaximum = 100;
    qint64 progressValue = 0;
    int progressUpdates = 0;
    QString buttonCaption = QStringLiteral("Close");
    bool closed = false;
    QMap<FirmwareImage, QString> available;
    QMap<FirmwareImage, QStringList> installed; // every text the label was given
    QMap<FirmwareImage, bool> checked;
    QMap<FirmwareImage, bool> flagged;
    // Runs on each progress update, with the update's number from 1: a
    // user's click while the bar moves.
    std::function<void(int)> onProgress;
};

// Routes status lines as the main window does, with the loading window's
// lines going to the fake view.
class LoadingSink : public RecordingSink {
public:
    explicit LoadingSink(FakeLoadView& view) : m_view(view) {}
    void SetStatus() override;

private:
    FakeLoadView& m_view;
};

// A device on the simulated port, a firmware folder, the view, and the
// state a load starts from: the main firmware answered at 38400 bit/s and
// the loading window is open.
class LoaderTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file into the firmware folder.
    void writeFile(const QString& name, const QByteArray& bytes);
    // The host's writes of exactly n bytes, in order.
    QList<QByteArray> writesOfSize(int n) const;
    // The activity lines from the first one that equals line.
    QStringList activityFrom(const QString& line) const;

    QTemporaryDir folder;
    FakeLoadView view;
    LoadingSink loadingSink{view};
};

// ---- Building images ----------------------------------------------------

// The expected memory of a HEX image: each address's byte.
QMap<quint32, quint8> memoryOf(const QMap<quint32, QByteArray>& runs);
