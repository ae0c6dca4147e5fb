#pragma once

#include <QObject>

// The application object's events.
class App : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Finds the help folder and creates the help engine (which creates the
    // main window and so runs its start-up).
    void Event_Open();
};
