// Shows a sample measurement report in the output window at the window's
// own size and saves a picture of the window.
//
//   print_screenshot <output.png>
//
// The report is made up for the picture; nothing here is part of the program.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/reports/window/form_print.h"

namespace {

// Each entry is one report line, and order matters because the lines are fed in exactly as listed.
// The accented letters and the degree sign are single bytes, not UTF-8. Where the next letter is
// also a hex digit the literal is split, since "\xB0C" would be read as one oversized escape. The
// two pieces have no comma between them, so they still make a single entry; a comma there would
// cut the line in two.
const std::vector<std::string> kReport = {
    "TIMessprotokoll 0042",
    "ML015",
    "LW003",
    "H+",
    "ZE016B  Arial",
    "YY000",
    "T+Messprotokoll",
    "ZE009   Arial",
    "XX120",
    "TR060Heizungsbau Muster GmbH",
    "NL",
    "XX120",
    "TR060Musterstrasse 12, 12345 Musterstadt",
    "NL",
    "LW005",
    "LH180",
    "NL",
    "H-",
    "F+",
    "ZE008   Arial",
    "LW002",
    "LH180",
    "NL",
    "T+QL730 Nr. 0815-4711",
    "XX150",
    "TR030Seite ",
    "PN",
    "F-",
    "ZE010B  Arial",
    "YY030",
    "T+Kunde",
    "NL",
    "ZE010   Arial",
    "TL040Name",
    "T+Familie Beispiel",
    "NL",
    "TL040Anlage",
    "T+Brennwertkessel 24 kW, Keller",
    "NL",
    "TL040Brennstoff",
    "T+Erdgas E",
    "NL",
    "TL040Datum",
    "T+12.12.2026  09:41",
    "NL",
    "Y+004",
    "ZE010B  Arial",
    "TC$E0E0E0",
    "TL180Messwerte",
    "NL",
    "ZE010   Arial",
    "TDUL",
    "TL070Messgr\xF6\xDF"
    "e",
    "TDULR",
    "TR040Wert",
    "TL030Einheit",
    "TL040",
    "NL",
    "TDL",
    "TL070Abgastemperatur",
    "TDLR",
    "TR04048,6",
    "TL030\xB0"
    "C",
    "TL040",
    "NL",
    "TDL",
    "TL070Verbrennungsluft",
    "TDLR",
    "TR04019,2",
    "TL030\xB0"
    "C",
    "TL040",
    "NL",
    "TDL",
    "TL070Sauerstoff O2",
    "TDLR",
    "TR0403,5",
    "TL030%",
    "TL040",
    "NL",
    "TDL",
    "TL070Kohlendioxid CO2",
    "TDLR",
    "TR0409,7",
    "TL030%",
    "TL040",
    "NL",
    "TDL",
    "TL070Kohlenmonoxid CO",
    "TDLR",
    "TR04012",
    "TL030ppm",
    "TL040",
    "NL",
    "TDUL",
    "TL070Abgasverlust qA",
    "TDULR",
    "TR0401,4",
    "TL030%",
    "TL040",
    "NL",
    "TD",
    "Y+006",
    "T+Lambda 1,20     Taupunkt 53,1 \xB0"
    "C     Wirkungsgrad 98,6 %",
    "NL",
    "Y+010",
    "BP0112040000",
    "BC0042-20261212",
    "XX120",
    "YY205",
    "LH060",
    "YY207",
    "XX120",
    "TM060Unterschrift",
    "PG",
    "ZE010B  Arial",
    "T+Bemerkungen",
    "NL",
    "ZE010   Arial",
    "T+Keine M\xE4ngel festgestellt.",
};

}  // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // QApplication has already taken out the options it knows, so "-platform offscreen out.png"
    // arrives here as argc 2 with the path in argv[1].
    if (argc < 2) {
        std::fprintf(stderr, "usage: print_screenshot <output.png>\n");
        return 2;
    }
    TFormPrint Form;
    TPrintOutput& output = Form.Output();
    output.ClearReport();
    for (const std::string& Line : kReport) output.AddPrintLine(Line);
    output.FinishReport();

    // App.exec() is never called, so this local loop is what delivers paint and timer events
    // before the grab. It always runs for the full second, as nothing else quits it.
    QEventLoop Loop;
    QTimer::singleShot(1000, &Loop, &QEventLoop::quit);
    Loop.exec();
    // save() chooses the format from the file's suffix and returns false for an unknown suffix as
    // well as for an unwritable path.
    if (!Form.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "print_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
