// The diagrams a report script draws of a measurement's stored series:
// "TDIAG" (pressure over minutes), "T2DIAG" (pressure over seconds), "PDIAG"
// (a pressure curve of a variable number of points) and "UDIAG" (a draught
// curve in Pa).
//
// Each is a fixed sequence of print command lines: a framed grid of
// 120 x 60 mm with dotted grid lines, value and time labels, the two axis
// titles and the curve. Only "XY", "LL", "T+", pen and font lines are used,
// so the print engine's pagination does not see a diagram: the script leaves
// room for it itself. All coordinates are tenths of a millimetre from the
// left and top margins, written as four digits; a label that would lie left
// of or above the margins is placed at the margin.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TDiagramKind { TDiag, T2Diag, PDiag, UDiag };

// The statement word ("TDIAG", "T2DIAG", "PDIAG", "UDIAG", upper case) of a
// diagram, or nothing for any other word.
std::optional<TDiagramKind> DiagramKindFromWord(std::string_view Word);

// One stored measured value: its text ("Wert", read as a decimal number with
// "," or ".") and its unit ("Einheit").
struct TDiagramValue {
    std::string Wert;
    std::string Einheit;
};

// Measured value Nr (1-based) of the measurement being printed, or nothing
// when it is not stored.
using TDiagramValueLookup = std::function<std::optional<TDiagramValue>(int32_t Nr)>;

// The print command lines of one diagram whose frame's top-left corner is
// (X, Top) in tenths of a millimetre (the statement's millimetres times 10).
// Ends with the script's pen ("Lw002") again; the font is left at Arial 10.
std::vector<std::string> DiagramLines(TDiagramKind Kind, int32_t X, int32_t Top,
                                      const TDiagramValueLookup& Values);
