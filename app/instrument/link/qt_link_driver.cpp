// Qt timer and event pump for the instrument link; see qt_link_driver.h.
#include "app/instrument/link/qt_link_driver.h"

#include <QCoreApplication>

#include "app/instrument/link/device_link.h"

TQtLinkDriver::TQtLinkDriver(TDeviceLink& Link, QObject* Parent) : QObject(Parent) {
    Timer1_.setInterval(LinkTickMilliseconds);
    Timer1_.setTimerType(Qt::PreciseTimer);
    connect(&Timer1_, &QTimer::timeout, this, [&Link] { Link.Timer1Timer(); });
    Timer1_.start();
}

void TQtLinkDriver::PumpEvents() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}
