// Drives a TDeviceLink from the Qt event loop: the 100 ms tick from a QTimer,
// and the event pump of the link's waits from QCoreApplication. The timer
// fires inside the pump, so a reply time-out runs out while a wait pumps.
#pragma once

#include <QObject>
#include <QTimer>

class TDeviceLink;

class TQtLinkDriver : public QObject {
    Q_OBJECT
public:
    explicit TQtLinkDriver(TDeviceLink& Link, QObject* Parent = nullptr);
    // The pump to hand to TDeviceLinkEnvironment::PumpEvents.
    static void PumpEvents();

private:
    QTimer Timer1_;
};
