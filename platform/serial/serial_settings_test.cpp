#include "platform/serial/serial_settings.h"

#include <gtest/gtest.h>

namespace {

TSerialLineFields Defaults() {
    TSerialLineFields f;
    f.XonXoffBase = 2048;  // what Open leaves with the default queue size
    return f;
}

TEST(SerialDcb, DefaultsGiveTheInstrumentsLine) {
    TSerialDcb d = BuildSerialDcb(Defaults());
    EXPECT_EQ(d.Length, 28u);
    EXPECT_EQ(d.BaudRate, 9600);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, 0);
    EXPECT_EQ(d.StopBits, 0);
    EXPECT_EQ(d.XonLimit, 512);
    EXPECT_EQ(d.XoffLimit, 1536);
    EXPECT_EQ(d.XonChar, 17);
    EXPECT_EQ(d.XoffChar, 19);
    EXPECT_EQ(d.ErrorChar, 63);
    EXPECT_EQ(d.EofChar, 26);
    EXPECT_TRUE(d.Binary);
    EXPECT_FALSE(d.ParityCheck);
    EXPECT_FALSE(d.ReplaceErrorChar);
    // Lines are off until the link switches them on.
    EXPECT_EQ(d.DtrControl, SerialLineOff);
    EXPECT_EQ(d.RtsControl, SerialLineOff);
    EXPECT_FALSE(d.OutX || d.InX || d.OutxCtsFlow || d.OutxDsrFlow || d.DsrSensitivity);
}

TEST(SerialDcb, LimitsFollowTheBaseWithIntegerDivision) {
    TSerialLineFields f = Defaults();
    f.XonXoffBase = 1001;
    TSerialDcb d = BuildSerialDcb(f);
    EXPECT_EQ(d.XonLimit, 250);
    EXPECT_EQ(d.XoffLimit, 751);
}

TEST(SerialDcb, HandshakeChoices) {
    struct Case {
        uint8_t handshake;
        bool xon, cts, dsr;
        uint8_t dtr, rts;
    } cases[] = {
        {SerialHandshakeNone, false, false, false, SerialLineOff, SerialLineOff},
        {SerialHandshakeXonXoff, true, false, false, SerialLineOff, SerialLineOff},
        {SerialHandshakeRtsCts, false, true, false, SerialLineOff, SerialLineHandshake},
        {SerialHandshakeDtrDsr, false, false, true, SerialLineHandshake, SerialLineOff},
    };
    for (const Case& c : cases) {
        TSerialLineFields f = Defaults();
        f.Handshake = c.handshake;
        TSerialDcb d = BuildSerialDcb(f);
        SCOPED_TRACE(int(c.handshake));
        EXPECT_EQ(d.OutX, c.xon);
        EXPECT_EQ(d.InX, c.xon);
        EXPECT_EQ(d.OutxCtsFlow, c.cts);
        EXPECT_EQ(d.OutxDsrFlow, c.dsr);
        EXPECT_EQ(d.DsrSensitivity, c.dsr);
        EXPECT_EQ(d.DtrControl, c.dtr);
        EXPECT_EQ(d.RtsControl, c.rts);
    }
}

TEST(SerialDcb, ParityAndErrorCharacter) {
    TSerialLineFields f = Defaults();
    f.Parity = 2;
    f.ErrorCharOff = false;
    TSerialDcb d = BuildSerialDcb(f);
    EXPECT_TRUE(d.ParityCheck);
    EXPECT_TRUE(d.ReplaceErrorChar);
}

TEST(SerialTermios, RawNineThousandSixHundredEightNOne) {
    termios t{};
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(Defaults()), t), ESerialSettingsError::None);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Raw: no line editing, no echo, CR not turned into NL, output untouched.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(SerialTermios, FlowControlAndFraming) {
    TSerialLineFields f = Defaults();
    f.Handshake = SerialHandshakeXonXoff;
    f.Parity = 1;
    f.StopBits = 2;
    termios t{};
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(f), t), ESerialSettingsError::None);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CSTOPB), tcflag_t(PARENB | PARODD | CSTOPB));
    EXPECT_EQ(t.c_cc[VSTART], 17);
    EXPECT_EQ(t.c_cc[VSTOP], 19);

    f = Defaults();
    f.Handshake = SerialHandshakeRtsCts;
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(f), t), ESerialSettingsError::None);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
}

// With ErrorCharOff a byte with a parity error reaches the program as it came;
// the kernel's parity check would turn it into a NUL byte instead.
TEST(SerialTermios, ParityErrorBytesPassUnchangedWhileTheErrorCharIsOff) {
    TSerialLineFields f = Defaults();
    f.Parity = 2;
    termios t{};
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(f), t), ESerialSettingsError::None);
    EXPECT_NE(t.c_cflag & PARENB, 0u);
    EXPECT_EQ(t.c_iflag & (INPCK | IGNPAR | PARMRK), 0u);

    f.ErrorCharOff = false;
    ASSERT_EQ(TermiosFromDcb(BuildSerialDcb(f), t), ESerialSettingsError::None);
    EXPECT_NE(t.c_iflag & INPCK, 0u);
}

TEST(SerialTermios, SettingsTermiosCannotExpressAreRefused) {
    struct Case {
        TSerialLineFields fields;
        ESerialSettingsError error;
    };
    TSerialLineFields dtrDsr = Defaults(), baud = Defaults(), bits = Defaults(), mark = Defaults(),
                      oneAndHalf = Defaults();
    dtrDsr.Handshake = SerialHandshakeDtrDsr;
    baud.BaudRate = 12345;
    bits.DataBits = 9;
    mark.Parity = 3;
    oneAndHalf.StopBits = 1;
    const Case cases[] = {
        {dtrDsr, ESerialSettingsError::DtrDsr},       {baud, ESerialSettingsError::BaudRate},
        {bits, ESerialSettingsError::DataBits},       {mark, ESerialSettingsError::Parity},
        {oneAndHalf, ESerialSettingsError::StopBits},
    };
    for (const Case& c : cases) {
        termios t{};
        EXPECT_EQ(TermiosFromDcb(BuildSerialDcb(c.fields), t), c.error);
    }
}

}  // namespace
