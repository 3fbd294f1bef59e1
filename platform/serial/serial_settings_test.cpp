/*
 * Checks the two steps from port fields to termios without opening a device. Each test starts from
 * `Defaults`, changes the fields it is about and builds a block with `BuildSerialDcb`. The
 * SerialDcb tests look at the block itself; the SerialTermios tests pass it on to `TermiosFromDcb`
 * and check the resulting flags or the reason for a refusal. No state is shared between tests, so
 * their order does not matter.
 */
#include "platform/serial/serial_settings.h"

#include <gtest/gtest.h>

namespace {

// The struct's own default for the base is 0, which would make both limits 0 and leave the
// division untested.
TSerialLineFields Defaults() {
    TSerialLineFields F;
    F.XonXoffBase = 2048;  // what Open leaves with the default queue size
    return F;
}

TEST(SerialDcb, DefaultsGiveTheInstrumentsLine) {
    TSerialDcb D = BuildSerialDcb(Defaults());
    EXPECT_EQ(D.Length, 28u);
    EXPECT_EQ(D.BaudRate, 9600);
    EXPECT_EQ(D.ByteSize, 8);
    EXPECT_EQ(D.Parity, 0);
    EXPECT_EQ(D.StopBits, 0);
    // A quarter of 2048 is 512, and the rest, 1536, is the upper limit.
    EXPECT_EQ(D.XonLimit, 512);
    EXPECT_EQ(D.XoffLimit, 1536);
    EXPECT_EQ(D.XonChar, 17);
    EXPECT_EQ(D.XoffChar, 19);
    EXPECT_EQ(D.ErrorChar, 63);
    EXPECT_EQ(D.EofChar, 26);
    EXPECT_TRUE(D.Binary);
    EXPECT_FALSE(D.ParityCheck);
    EXPECT_FALSE(D.ReplaceErrorChar);
    // Lines are off until the link switches them on.
    EXPECT_EQ(D.DtrControl, SerialLineOff);
    EXPECT_EQ(D.RtsControl, SerialLineOff);
    EXPECT_FALSE(D.OutX || D.InX || D.OutxCtsFlow || D.OutxDsrFlow || D.DsrSensitivity);
}

// 1001 / 4 is cut to 250 and 1001 - 250 is 751. Three times the cut quarter would be 750, so the
// odd base tells the two ways of computing apart.
TEST(SerialDcb, LimitsFollowTheBaseWithIntegerDivision) {
    TSerialLineFields F = Defaults();
    F.XonXoffBase = 1001;
    TSerialDcb D = BuildSerialDcb(F);
    EXPECT_EQ(D.XonLimit, 250);
    EXPECT_EQ(D.XoffLimit, 751);
}

// Every handshake value has a row that states all the flow control fields, so a choice that also
// switched on another one's flags would fail.
TEST(SerialDcb, HandshakeChoices) {
    struct Case {
        uint8_t handshake;
        bool xon, cts, dsr;
        uint8_t dtr, rts;
    } Cases[] = {
        {SerialHandshakeNone, false, false, false, SerialLineOff, SerialLineOff},
        {SerialHandshakeXonXoff, true, false, false, SerialLineOff, SerialLineOff},
        {SerialHandshakeRtsCts, false, true, false, SerialLineOff, SerialLineHandshake},
        {SerialHandshakeDtrDsr, false, false, true, SerialLineHandshake, SerialLineOff},
    };
    for (const Case& C : Cases) {
        TSerialLineFields F = Defaults();
        F.Handshake = C.handshake;
        TSerialDcb D = BuildSerialDcb(F);
        // Adds the handshake value to any failure message inside the loop, as the checks
        // themselves do not show which row they belong to.
        SCOPED_TRACE(int(C.handshake));
        EXPECT_EQ(D.OutX, C.xon);
        EXPECT_EQ(D.InX, C.xon);
        EXPECT_EQ(D.OutxCtsFlow, C.cts);
        EXPECT_EQ(D.OutxDsrFlow, C.dsr);
        EXPECT_EQ(D.DsrSensitivity, C.dsr);
        EXPECT_EQ(D.DtrControl, C.dtr);
        EXPECT_EQ(D.RtsControl, C.rts);
    }
}

TEST(SerialDcb, ParityAndErrorCharacter) {
    TSerialLineFields F = Defaults();
    F.Parity = 2;
    // The field is the inverse of the block's flag: switching "off" to false turns the replacement
    // on.
    F.ErrorCharOff = false;
    TSerialDcb D = BuildSerialDcb(F);
    EXPECT_TRUE(D.ParityCheck);
    EXPECT_TRUE(D.ReplaceErrorChar);
}

TEST(SerialTermios, RawNineThousandSixHundredEightNOne) {
    termios T{};
    // An assertion, not an expectation: after a refusal `T` would still be all zero and the checks
    // below would say nothing about the mapping.
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(Defaults()), T), ESerialSettingsError::None);
    EXPECT_EQ(cfgetispeed(&T), B9600);
    EXPECT_EQ(cfgetospeed(&T), B9600);
    // Masking with CSIZE isolates the whole size field; testing the CS8 bits alone would not
    // compare the field as one value.
    EXPECT_EQ(T.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(T.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(T.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Raw: no line editing, no echo, CR not turned into NL, output untouched.
    EXPECT_EQ(T.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(T.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(T.c_oflag & OPOST, 0u);
    EXPECT_EQ(T.c_cc[VMIN], 0);
    EXPECT_EQ(T.c_cc[VTIME], 0);
}

// Odd parity needs PARENB and PARODD together, so the check asks for both along with the second
// stop bit.
TEST(SerialTermios, FlowControlAndFraming) {
    TSerialLineFields F = Defaults();
    F.Handshake = SerialHandshakeXonXoff;
    F.Parity = 1;
    F.StopBits = 2;
    termios T{};
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(F), T), ESerialSettingsError::None);
    EXPECT_EQ(T.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    EXPECT_EQ(T.c_cflag & (PARENB | PARODD | CSTOPB), tcflag_t(PARENB | PARODD | CSTOPB));
    EXPECT_EQ(T.c_cc[VSTART], 17);
    EXPECT_EQ(T.c_cc[VSTOP], 19);

    // Starting afresh drops the parity, stop bits and XON/XOFF of the first half. `T` can be
    // reused because a successful call replaces it entirely.
    F = Defaults();
    F.Handshake = SerialHandshakeRtsCts;
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(F), T), ESerialSettingsError::None);
    EXPECT_NE(T.c_cflag & CRTSCTS, 0u);
}

// With ErrorCharOff a byte with a parity error reaches the program as it came;
// the kernel's parity check would turn it into a NUL byte instead.
TEST(SerialTermios, ParityErrorBytesPassUnchangedWhileTheErrorCharIsOff) {
    TSerialLineFields F = Defaults();
    // Even parity sets `ParityCheck` in the block, yet INPCK must stay clear: it also needs
    // `ReplaceErrorChar`, which is the only thing changed in the second half.
    F.Parity = 2;
    termios T{};
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(F), T), ESerialSettingsError::None);
    EXPECT_NE(T.c_cflag & PARENB, 0u);
    EXPECT_EQ(T.c_iflag & (INPCK | IGNPAR | PARMRK), 0u);

    F.ErrorCharOff = false;
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(F), T), ESerialSettingsError::None);
    EXPECT_NE(T.c_iflag & INPCK, 0u);
}

// Each set of fields departs from the accepted defaults in one value only, so the error can have
// no other cause. 12345 is absent from the speed table, 9 is above the largest size, 3 is mark
// parity, and 1 is one and a half stop bits.
TEST(SerialTermios, SettingsTermiosCannotExpressAreRefused) {
    struct Case {
        TSerialLineFields fields;
        ESerialSettingsError error;
    };
    TSerialLineFields dtrDsr = Defaults(), Baud = Defaults(), Bits = Defaults(), Mark = Defaults(),
                      OneAndHalf = Defaults();
    dtrDsr.Handshake = SerialHandshakeDtrDsr;
    Baud.BaudRate = 12345;
    Bits.DataBits = 9;
    Mark.Parity = 3;
    OneAndHalf.StopBits = 1;
    const Case Cases[] = {
        {dtrDsr, ESerialSettingsError::DtrDsr},       {Baud, ESerialSettingsError::BaudRate},
        {Bits, ESerialSettingsError::DataBits},       {Mark, ESerialSettingsError::Parity},
        {OneAndHalf, ESerialSettingsError::StopBits},
    };
    for (const Case& C : Cases) {
        termios T{};
        EXPECT_EQ(TermiosFromDcb(BuildSerialDcb(C.fields), T), C.error);
    }
}

}  // namespace
