// What the read of the instrument's measurement memory needs of the link.
//
// The link belongs to the device layer, which the records layer does not
// see; whoever builds the program (and a test) wraps its link in
// TMeasurementLinkOf, which forwards every call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TMeasurementLink {
public:
    virtual ~TMeasurementLink() = default;
    // A transfer or a wait of the link runs: no new exchange may start.
    virtual bool Busy() const = 0;
    // False, touching nothing, when the link refuses to start.
    virtual bool BeginTransfer(const std::string& Name, int32_t Steps) = 0;
    virtual void EndTransfer() = 0;
    // Gauge position := Value.
    virtual void StepProgress(int32_t Value) = 0;
    virtual void ClearInput() = 0;
    // False when the command was refused (nothing sent).
    virtual bool SendCommand(const std::string& Command) = 0;
    virtual const std::string& Reply() const = 0;
    // Set after a time-out or a port failure, which the link has reported.
    virtual bool LinkError() const = 0;
    virtual void ClosePort() = 0;
};

template <class TLink>
class TMeasurementLinkOf : public TMeasurementLink {
public:
    explicit TMeasurementLinkOf(TLink& Link) : Link_(Link) {}
    bool Busy() const override { return Link_.Busy(); }
    bool BeginTransfer(const std::string& Name, int32_t Steps) override {
        return Link_.BeginTransfer(Name, Steps);
    }
    void EndTransfer() override { Link_.EndTransfer(); }
    void StepProgress(int32_t Value) override { Link_.StepProgress(Value); }
    void ClearInput() override { Link_.ClearInput(); }
    bool SendCommand(const std::string& Command) override { return Link_.SendCommand(Command); }
    const std::string& Reply() const override { return Link_.Reply(); }
    bool LinkError() const override { return Link_.LinkError(); }
    void ClosePort() override { Link_.ClosePort(); }

private:
    TLink& Link_;
};

// Ends an exchange however it ends: the transfer closed, the busy cursor
// (Busy, may be empty) taken back, the port shut.
class TExchangeEnd {
public:
    TExchangeEnd(TMeasurementLink& Link, const std::function<void(bool)>& Busy)
        : Link_(Link), Busy_(Busy) {}
    ~TExchangeEnd() {
        Link_.EndTransfer();
        if (Busy_) Busy_(false);
        Link_.ClosePort();
    }
    TExchangeEnd(const TExchangeEnd&) = delete;
    TExchangeEnd& operator=(const TExchangeEnd&) = delete;

private:
    TMeasurementLink& Link_;
    const std::function<void(bool)>& Busy_;
};
