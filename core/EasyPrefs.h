#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The settings file: name and value lines in pairs, loaded once at start-up
// and written in one go at shut-down. Names compare without regard to case;
// of duplicate names the first entry counts and the others are kept.
struct EasyPrefsModule {
    EasyPrefsModule();

    // Fixes the settings file in the preferences folder and loads its pairs;
    // creates the file empty when it does not exist.
    void InitPrefFile(const QString& fileName);

    QString GetPrefString(const QString& name, const QString& defaultValue) const;
    qint64 GetPrefNumber(const QString& name, qint64 defaultValue) const;
    bool GetPrefBoolean(const QString& name, bool defaultValue) const;

    void SetPrefString(const QString& name, const QString& value);
    void SetPrefNumber(const QString& name, qint64 value);
    void SetPrefBoolean(const QString& name, bool value);

    // Rewrites the file from the table. The new file replaces the old one only
    // once it is complete, so a failed write loses nothing. Returns false when
    // the file could not be written; writeError then holds the reason.
    bool WritePrefsFile();

    // The user's preferences folder (XDG config home), ending with "/".
    static QString preferencesFolder();

    QString prefFile;
    // Index 0 is a placeholder that no lookup looks at and nothing writes.
    QStringList prefNames;
    QStringList prefItems;
    // Why the last write failed, as the system gave it.
    QString writeError;

private:
    qsizetype find(const QString& name) const;
};

extern EasyPrefsModule EasyPrefs;
