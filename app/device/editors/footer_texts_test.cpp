/*
 * Runs the footer texts editor against a simulated instrument and compares what ends up in the
 * edits, the preview, the instrument and the files. The free functions for commands, alignment,
 * cut lines and layout are tested without a window. The window tests share form_, which is built
 * from the fixture's context_; a test puts texts in by edit, file or read, then looks at
 * SimState(), Commands() and the message boxes recorded in boxes_. A write needs a table first, so
 * a test that writes begins with a read, a load or TableTaken().
 */
#include "app/device/editors/footer_texts.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>

#include "app/base/testing/message_box_recorder.h"
#include "app/device/editors/printout_table.h"
#include "app/device/testing/editor_test_support.h"

namespace {

class FooterTexts : public EditorTest {
protected:
    // The base is set up before the form is built from its context_. The instrument starts with
    // ten distinct texts, so a line that was skipped, shifted or left unwritten shows by its
    // number.
    void SetUp() override {
        EditorTest::SetUp();
        sim_.WithInstrument([](TQl730Instrument& Ql) {
            for (size_t N = 0; N < 10; ++N) Ql.State().Footer[N] = "Zeile " + std::to_string(N);
            // The sharp s is the single byte DF, as in Latin-1. The literal is split because a hex
            // escape takes every hex digit that follows: written in one piece, the "e" would
            // become part of the escape.
            Ql.State().Footer[2] =
                "Stra\xDF"
                "e 1";
        });
        form_ = std::make_unique<TFormPrintText>(context_);
    }
    void TearDown() override {
        // The form was built from the base fixture's context_, so it goes before the base tears
        // down.
        form_.reset();
        EditorTest::TearDown();
    }
    std::unique_ptr<TFormPrintText> form_;
};

TEST(FooterCommands, TextsAsTheInstrumentReadsThem) {
    EXPECT_EQ(FooterReadCommand(0), "R13400");
    EXPECT_EQ(FooterReadCommand(9), "R13409");
    EXPECT_EQ(FooterStoreCommand(3), "W135 360384");
    // The first 24 characters, trailing blanks inside them removed.
    EXPECT_EQ(FooterTextCommand("ABCDEFGHIJKLMNOPQRST    XYZ123"), "W134ABCDEFGHIJKLMNOPQRST");
    // A blank line trims to nothing, and the bare W134 is what empties the line in the instrument.
    EXPECT_EQ(FooterTextCommand("            "), "W134");
    // A line end would end the command early and send the rest as a command
    // of its own; it goes as a blank.
    EXPECT_EQ(FooterTextCommand("eins\rW135 060384"), "W134eins W135 060384");
    // Line ends turn into blanks before the trimming: "eins zwei " then loses its last blank. In
    // the other order a blank would stay at the end.
    EXPECT_EQ(FooterTextCommand("eins\nzwei\r"), "W134eins zwei");
}

// Centring puts (24 - length) / 2 blanks in front, rounded down: 3 characters get 10, 22 get 1, 23
// get none. Nothing is padded behind the text. Center and Right leave a line alone when its first
// non-blank is a mark, as blanks in front would move the mark; Left only strips the blanks and
// brings the mark to the front.
TEST(FooterAlignment, LinesAlignInTwentyFourColumns) {
    struct Case {
        const char* line;
        EFooterAlignment alignment;
        std::string expected;
    } Cases[] = {
        {"ABC", EFooterAlignment::Center, std::string(10, ' ') + "ABC"},
        {"ABC", EFooterAlignment::Right, std::string(21, ' ') + "ABC"},
        {"   ABC  ", EFooterAlignment::Left, "ABC"},
        {"", EFooterAlignment::Center, std::string(12, ' ')},
        {"", EFooterAlignment::Right, std::string(24, ' ')},
        {"  <hidden", EFooterAlignment::Right, "  <hidden"},
        {"  >gap", EFooterAlignment::Center, "  >gap"},
        {" <hidden", EFooterAlignment::Left, "<hidden"},
        {"12345678901234567890123", EFooterAlignment::Center, "12345678901234567890123"},
        {"1234567890123456789012", EFooterAlignment::Center, " 1234567890123456789012"},
        {"123456789012345678901234", EFooterAlignment::Right, "123456789012345678901234"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AlignFooterLine(C.line, C.alignment), C.expected) << "[" << C.line << "]";
}

TEST(FooterPreview, LayoutSkipsHiddenAndBlankLines) {
    const std::array<std::string, 10> lines{"A", ">", "<B", "   ", "", "", "", "", "", ""};
    const TFooterPreviewLayout layout = FooterPreviewLayout(lines, 200);
    EXPECT_EQ(layout.BoxWidth, 210);
    ASSERT_EQ(layout.Lines.size(), 2u);
    EXPECT_EQ(layout.Lines[0].Text, "A");
    // The first shown line starts at 106 and each one takes 16 pixels: "A" at 106, the ">" line at
    // 122, the red line at 138, and the box ends 5 below at 143. The "<" line and the blank ones
    // add nothing.
    EXPECT_EQ(layout.Lines[0].Top, 106);
    EXPECT_EQ(layout.Lines[1].Text, "");
    EXPECT_EQ(layout.Lines[1].Top, 122);
    EXPECT_EQ(layout.RedLineY, 138);
    EXPECT_EQ(layout.BoxHeight, 143);
}

TEST_F(FooterTexts, PreviewPaintsThePrintoutFootPixelByPixel) {
    form_->SetLine(0, "Heizung Muster");
    form_->SetLine(1, ">");
    form_->SetLine(2, "<versteckt");
    form_->SetLine(4, "Tel. 0123");
    const QImage Preview = form_->PreviewImage();

    // The picture drawn again from the coordinates of the printout's foot.
    const int W = QFontMetrics(FooterPreviewFont())
                      .horizontalAdvance(QStringLiteral("123456789012345678901234"));
    QImage Expected(W + 10, 154 + 5, QImage::Format_RGB32);
    Expected.fill(Qt::white);
    QPainter P(&Expected);
    P.setPen(QPen(Qt::black, 0));
    P.setBrush(form_->Image->palette().color(QPalette::Window));
    // With a one-pixel pen drawRect covers one pixel more than the width and height it is given,
    // hence the - 1 here and at the body.
    P.drawRect(0, 0, W + 10 - 1, 159 - 1);
    P.setBrush(QBrush(QColor(128, 128, 128), Qt::BDiagPattern));
    P.drawRect(5, 10, W - 1, 80 - 1);
    P.setFont(FooterPreviewFont());
    const int Ascent = QFontMetrics(FooterPreviewFont()).ascent();
    // The layout gives the top of a line but drawText wants the baseline, so the ascent is added.
    P.drawText(5, 106 + Ascent, QStringLiteral("Heizung Muster"));
    P.drawText(5, 138 + Ascent, QStringLiteral("Tel. 0123"));
    P.setPen(QPen(Qt::red, 0));
    P.drawLine(0, 154, W + 10 - 1, 154);
    P.end();

    ASSERT_EQ(Preview.size(), Expected.size());
    EXPECT_EQ(Preview, Expected);
    EXPECT_EQ(form_->Image->size(), Expected.size());
    EXPECT_EQ(Preview.pixelColor(0, 154), QColor(Qt::red));
    // This point lies in the margin outside the hatched body, which starts at (5, 10), so it shows
    // the fill of the box and not the hatching.
    EXPECT_EQ(Preview.pixelColor(2, 2), form_->Image->palette().color(QPalette::Window));
}

TEST_F(FooterTexts, ReadShowsTheInstrumentsLines) {
    form_->ReadFromDevice();
    EXPECT_EQ(form_->GetLine(0), "Zeile 0");
    EXPECT_EQ(form_->GetLine(2),
              "Stra\xDF"
              "e 1");
    // GetLine gives the instrument's bytes back, while the edit holds the same text as Unicode.
    EXPECT_EQ(form_->EditT[2]->text(), QStringLiteral("Stra\u00DFe 1"));
    EXPECT_EQ(form_->GetLine(9), "Zeile 9");
    // A line number past the last is answered with an empty text.
    EXPECT_EQ(form_->GetLine(10), "");
    EXPECT_EQ(Commands().front(), "R13400");
    // The read lays the preview out anew by itself; ten lines with text and without marks give ten
    // rows.
    EXPECT_EQ(form_->Image->Layout.Lines.size(), 10u);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(FooterTexts, EditThenWriteStoresEveryLine) {
    form_->ReadFromDevice();
    form_->SetLine(3, "ABCDEFGHIJKLMNOPQRST    XYZ123");
    form_->SetLine(5, "ABC");
    // Aligning works on all ten edits, not just the one changed. Line index 3 has 30 characters
    // and no room to move, so it stays as it is.
    form_->AlignLines(EFooterAlignment::Right);
    // Line 4 is longer than the instrument prints: asked, and yes.
    TMessageBoxRecorder Asked;
    // The question goes to this recorder while it lives, which is why boxes_ is still empty at the
    // end.
    Asked.Answers = {true};
    form_->WriteToDevice();
    ASSERT_EQ(Asked.Boxes.size(), 1u);
    // The message counts lines from 1, so index 3 is named as 4.
    EXPECT_NE(Asked.Boxes[0].Message.find("Zeile 4 "), std::string::npos);
    const TQl730State state = SimState();
    EXPECT_TRUE(state.FooterCommitted);
    // The first 24 characters are 20 letters and 4 blanks; trimming after the cut leaves the 20
    // letters.
    EXPECT_EQ(state.Footer[3], "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(state.Footer[5], std::string(21, ' ') + "ABC");
    // The text has 8 characters with the sharp s counted as one, so 16 blanks come before it.
    EXPECT_EQ(state.Footer[2], std::string(16, ' ') +
                                   "Stra\xDF"
                                   "e 1");
    EXPECT_TRUE(WasSent("W135 360384"));
    EXPECT_EQ(Commands().back(), "W135 960384");
    EXPECT_TRUE(boxes_.empty());
}

// Typing stops at the 24 characters the instrument prints; a longer line
// that comes from a file keeps its length until the user shortens it.
TEST_F(FooterTexts, TypingStopsAtThePrintedWidth) {
    QLineEdit& Edit = *form_->EditT[0];
    Edit.setFocus();
    Edit.insert(QString(30, QLatin1Char('x')));
    EXPECT_EQ(Edit.text().size(), 24);

    const std::string Long = "123456789012345678901234567890";
    // SetLine is not held to the width that limits typing, so the 30 characters stay whole.
    form_->SetLine(1, Long);
    QLineEdit& Loaded = *form_->EditT[1];
    EXPECT_EQ(form_->GetLine(1), Long);
    Loaded.end(false);
    Loaded.insert(QStringLiteral("y"));
    EXPECT_EQ(form_->GetLine(1), Long) << "no room to grow";
    // Eight characters less leave 22, so only two of the six inserted fit.
    for (int N = 0; N < 8; ++N) Loaded.backspace();
    Loaded.insert(QStringLiteral("abcdef"));
    EXPECT_EQ(form_->GetLine(1), "1234567890123456789012ab");
}

// A line longer than the instrument prints is never cut without a word:
// the write names it first, and No leaves the instrument as it was.
TEST_F(FooterTexts, WriteNamesTheLinesItWouldCutAndMayStop) {
    const std::string Long = "Heizungsbau Mustermann GmbH & Co";  // 32
    WriteFile(Path("long.prt"), CrLfLines({"eins", Long, "kurz", std::string(30, ' '), "x",
                                           Long, "", "", "", ""}));
    // A loaded file counts as a table, so the write below needs no read before it. Line index 3
    // holds 30 blanks and is not named in the question, since trailing blanks do not count.
    form_->LoadFromFile(Path("long.prt"));
    ASSERT_EQ(form_->GetLine(1), Long);

    TMessageBoxRecorder Boxes;
    Boxes.Answers = {false};
    form_->WriteToDevice();
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Kind, TMessageBoxKind::Question);
    EXPECT_NE(Boxes.Boxes[0].Message.find("Zeilen 2, 6 "), std::string::npos) << Boxes.Boxes[0].Message;
    EXPECT_NE(Boxes.Boxes[0].Message.find("24"), std::string::npos);
    // The question comes before the first command, so after No not even the short lines have been
    // sent.
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(SimState().Footer[1], "Zeile 1");

    // Yes writes the first 24 characters, as the question said.
    Boxes.Answers = {true};
    form_->WriteToDevice();
    EXPECT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(SimState().Footer[1], Long.substr(0, 24));
    EXPECT_EQ(SimState().Footer[3], "");
    EXPECT_TRUE(boxes_.empty());

    // One line is named as one.
    form_->SetLine(5, "kurz");
    form_->WriteToDevice();
    ASSERT_EQ(Boxes.Boxes.size(), 3u);
    EXPECT_NE(Boxes.Boxes[2].Message.find("Zeile 2 wird"), std::string::npos) << Boxes.Boxes[2].Message;
}

TEST(FooterCommands, LinesCutAreThoseLongerThanTheWidthWithoutTrailingBlanks) {
    std::array<std::string, 10> Lines{};
    Lines[0] = std::string(24, 'a');
    Lines[1] = std::string(24, 'a') + "   ";
    Lines[2] = std::string(25, 'a');
    Lines[9] = " " + std::string(24, 'a');
    EXPECT_EQ(FooterLinesCut(Lines), (std::vector<int32_t>{2, 9}));
}

TEST_F(FooterTexts, TimeOutInTheMiddleOfTheReadKeepsTheLines) {
    form_->SetLine(0, "alt");
    LeaveUnanswered("R13405");
    form_->ReadFromDevice();
    EXPECT_EQ(form_->GetLine(0), "alt");
    EXPECT_EQ(form_->GetLine(1), "");
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
    EXPECT_FALSE(WasSent("R13406"));
}

TEST_F(FooterTexts, TimeOutInTheMiddleOfTheWriteStopsThere) {
    for (int N = 0; N < 10; ++N) form_->SetLine(N, "Neu");
    // SetLine alone does not give the window a table, and without one the write would be refused
    // before anything is sent.
    form_->TableTaken();
    LeaveUnanswered("W135 460384");
    form_->WriteToDevice();
    const TQl730State state = SimState();
    // The instrument took line 4 but its answer never came; line 5 was
    // never sent.
    EXPECT_EQ(state.Footer[4], "Neu");
    EXPECT_EQ(state.Footer[5], "Zeile 5");
    EXPECT_EQ(Commands().size(), 10u);
    EXPECT_FALSE(WasSent("W135 560384"));
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
}

TEST_F(FooterTexts, ReadAndWriteRefuseWhileAnotherTransferRuns) {
    ExpectRefusedWhileBusy(*form_);
}

TEST_F(FooterTexts, FileRoundTripKeepsTheLinesAsTyped) {
    form_->SetLine(0, "  Heizung Muster GmbH  ");
    form_->SetLine(1, "123456789012345678901234567890");
    form_->SetLine(9, "<ende");
    const std::string path = Path("foot.prt");
    form_->SaveToFile(path);
    // The file keeps outer blanks and the full 30 characters, which a write to the instrument
    // would trim or cut. Empty lines are written too, so a line's place in the file is its number.
    EXPECT_EQ(ReadFile(path),
              CrLfLines({"  Heizung Muster GmbH  ", "123456789012345678901234567890", "", "", "",
                         "", "", "", "", "<ende"}));
    TFormPrintText Other(context_);
    Other.LoadFromFile(path);
    EXPECT_EQ(Other.Texts(), form_->Texts());
    EXPECT_TRUE(boxes_.empty());
}

// A line is kept as the instrument sent it, control characters and all;
// the file saved from it loads back.
TEST_F(FooterTexts, LinesReadFromTheInstrumentSurviveTheFileRoundTrip) {
    sim_.WithInstrument([](TQl730Instrument& Ql) {
        Ql.State().Footer[1] = "Tel.\t0123";
        // Split for the same reason as the sharp s: "E" is a hex digit and would be taken into the
        // escape.
        Ql.State().Footer[3] =
            "\x1B"
            "E fett";
    });
    form_->ReadFromDevice();
    ASSERT_EQ(form_->GetLine(1), "Tel.\t0123");
    const std::string path = Path("instrument.prt");
    form_->SaveToFile(path);
    TFormPrintText Other(context_);
    Other.LoadFromFile(path);
    EXPECT_EQ(Other.Texts(), form_->Texts());
    EXPECT_TRUE(boxes_.empty());
}

// A line break inside a line would split it into two file lines and shift
// every later one; such a file is not written.
TEST_F(FooterTexts, ALineWithALineBreakIsNotSavedShifted) {
    const std::string path = Path("broken.prt");
    form_->SetLine(1, "eins\nzwei");
    // The edit must really hold the line break; if it were dropped on the way in, the save would
    // have nothing to refuse.
    ASSERT_EQ(form_->GetLine(1), "eins\nzwei");
    form_->SaveToFile(path);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'E', "Datei Schreibfehler"}}));
    EXPECT_EQ(ReadFile(path).find("zwei"), std::string::npos);
}

// A file with fewer than ten lines empties the remaining edits.
TEST_F(FooterTexts, ShortFileEmptiesTheRemainingLines) {
    // Every edit is filled first, so an edit the load left alone would still show "alt".
    for (int N = 0; N < FooterLineCount; ++N) form_->SetLine(N, "alt");
    WriteFile(Path("short.prt"), CrLfLines({"eins", "zwei"}));
    form_->LoadFromFile(Path("short.prt"));
    EXPECT_EQ(form_->GetLine(0), "eins");
    EXPECT_EQ(form_->GetLine(1), "zwei");
    for (int N = 2; N < FooterLineCount; ++N) EXPECT_EQ(form_->GetLine(N), "") << N;
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(FooterTexts, GarbledFileChangesNothing) {
    form_->SetLine(0, "bleibt");
    // The length 5 is needed because the text holds a zero byte, where a plain literal would end.
    // With the nine lines after it the file has the full ten, so only that byte can be the reason
    // to refuse it.
    WriteFile(Path("binary.prt"),
              std::string("a\0b\r\n", 5) + CrLfLines(std::vector<std::string>(9, "x")));
    for (const char* Name : {"binary.prt", "missing.prt"}) {
        boxes_.clear();
        form_->LoadFromFile(Path(Name));
        EXPECT_EQ(form_->GetLine(0), "bleibt") << Name;
        EXPECT_EQ(form_->GetLine(1), "") << Name;
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'E', "Datei Lesefehler"}})) << Name;
    }
}

// Both printer windows keep their placement in the "Printer" section, each
// under its own key: one must not take the other's size and place.
TEST_F(FooterTexts, KeepsItsPlacementApartFromThePrintoutTable) {
    std::vector<QString> Saved;
    // The hook is set before the two windows are built from context_, and it records only the
    // group each one saves under.
    context_.SavePlacement = [&Saved](const QWidget&, const QString& Group) {
        Saved.push_back(Group);
    };
    TFormPrinter Printout(context_);
    TFormPrintText footer(context_);
    Printout.show();
    footer.show();
    // Closing a window saves its placement, so Saved follows the order of closing: the printout
    // table first, then the footer texts.
    Printout.CloseWindow();
    footer.CloseWindow();
    ASSERT_EQ(Saved.size(), 2u);
    EXPECT_EQ(Saved[0], QStringLiteral("Printer"));
    EXPECT_TRUE(Saved[1].startsWith(QStringLiteral("Printer/"))) << Saved[1].toStdString();
}

TEST_F(FooterTexts, OneInstanceThatTheFileMenuFinds) {
    QMdiArea Area;
    TFormPrintText* First = ShowFooterTexts(&Area, context_, true);
    // The second call asks for no read and gets the open window back, with the lines of the first
    // read still in it.
    EXPECT_EQ(ShowFooterTexts(&Area, context_, false), First);
    EXPECT_EQ(First->GetLine(1), "Zeile 1");
    QWidget* Child = Area.currentSubWindow()->widget();
    EXPECT_STREQ(Child->metaObject()->className(), "TFormPrintText");
    // The cast goes sideways from QWidget, so it succeeds only while the editor also derives from
    // TTableFileWindow.
    EXPECT_NE(dynamic_cast<TTableFileWindow*>(Child), nullptr);
    delete First;
}

}  // namespace
