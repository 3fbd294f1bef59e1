// Ends an exchange with the instrument however it ends: the transfer closed,
// the busy cursor taken back, the port shut. A read or a send that leaves by
// an error or an exception still frees the port for the next window.
#pragma once

#include <functional>

#include "app/instrument/link/device_link.h"

class TExchangeEnd {
public:
    // Busy may be empty; it is told false when the exchange ends.
    TExchangeEnd(TDeviceLink& Link, const std::function<void(bool)>& Busy)
        : Link_(Link), Busy_(Busy) {}
    ~TExchangeEnd() {
        Link_.EndTransfer();
        if (Busy_) Busy_(false);
        Link_.ClosePort();
    }
    TExchangeEnd(const TExchangeEnd&) = delete;
    TExchangeEnd& operator=(const TExchangeEnd&) = delete;

private:
    TDeviceLink& Link_;
    const std::function<void(bool)>& Busy_;
};
