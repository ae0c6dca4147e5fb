#pragma once

#include "core/Prompts.h"

#include <QString>
#include <QtGlobal>

// Where SetStatusText delivers its lines: the main window.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    // Sets Globals.mTIMESTAMP from the current local time.
    virtual void UpdateTimeStamp() = 0;
    // Appends Globals.m_StatusMsg to the log or logs chosen by the routing flags.
    virtual void SetStatus() = 0;
};

// The FPGA images that are read and loaded: FPGA 0 to 4.
inline constexpr int kFpgaImageCount = 5;
// From MCU revision 01.10 on the device has an SVGA board and FPGA images;
inline constexpr double kSvgaBoardMcuRevision = 110;
// from 01.35 on it offers configuration save and restore.
inline constexpr double kConfigurationMcuRevision = 135;

// Program-wide shared state. Every property starts at zero, false or empty.
struct GlobalsModule {
    // Device state and installed revisions.
    QString m_FirmwareStatus; // "Unknown", "Main" or "BootLoader"
    double m_dwBaudRate = 0;
    double m_dwMcuVersion = 0;
    double m_dwSVGAVersion = 0;
    double m_dwFPGA0Version = 0, m_dwFPGA1Version = 0, m_dwFPGA2Version = 0, m_dwFPGA3Version = 0,
           m_dwFPGA4Version = 0;
    QString m_strMcuVersion;
    QString m_strSVGAVersion;
    QString m_strFPGA0Version, m_strFPGA1Version, m_strFPGA2Version, m_strFPGA3Version, m_strFPGA4Version;
    bool m_SVGAinstalled = false;

    // Modes, page and folders.
    bool m_Verbose = false;
    bool m_AdvancedMode = false;
    qint64 m_TabPanel = 0;
    QString m_FolderPath;
    QString m_ConfigFolderPath;
    QString appHelpFolder; // absolute path ending with "/", empty until known
    QString fileToDisplay;
    bool m_showReleaseNotes = false;

    // Firmware load and its hand-off.
    bool m_loadingfirmware = false;
    bool m_UpdateStatusField = false;
    bool m_cancelling = false;
    bool m_sendAll = false;
    bool m_sendNew = false;
    qint64 m_FPGA_ix = 0;
    QString m_strCaption;

    // Activity log.
    QString m_StatusMsg;
    QString mTIMESTAMP;

    // Other subsystems' state.
    bool FTPDone = false;
    bool FTPError = false;
    QString FTPFile;
    bool mRETR = false;
    QString m_Data;
    quint32 m_dwCrc32 = 0;
    qint64 m_bmpTimer = 0;

    // Whether the device state is the given one, letter case ignored.
    bool firmwareStatusIs(const char* state) const
    {
        return m_FirmwareStatus.compare(QLatin1String(state), Qt::CaseInsensitive) == 0;
    }

    // The FPGA revisions by index 0 to 4.
    double& dwFPGAVersion(int k);
    QString& strFPGAVersion(int k);
    // The installed revision text by image in the firmware page's order:
    // MCU, SVGA, then FPGA 0 to 4.
    QString& strImageVersion(int image);

    // Appends message as one line to the activity log unless it is verbose-only
    // while verbose logging is off; processes pending events once in any case.
    void SetStatusText(const QString& message, bool verboseOnly = false);

    // Modal caution dialog; the action button is the default one.
    MessageDialogButton DisplayMessageDialog(const QString& message, const QString& explanation,
                                             const QString& actionCaption, const QString& cancelCaption,
                                             EscapeAnswer escape = EscapeAnswer::Cancel);

    // Upper-case hexadecimal digits of n, with a leading "0" below 16.
    static QString Hex2(qint64 n);

    StatusSink* statusSink = nullptr;
};

extern GlobalsModule Globals;
