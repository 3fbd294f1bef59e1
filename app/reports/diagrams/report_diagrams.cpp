// Diagram print lines: the grid every diagram shares, and per diagram its
// series, scale and labels.
#include "app/reports/diagrams/report_diagrams.h"

#include <algorithm>
#include <cmath>

#include "app/base/helpers/number_text.h"

namespace {

constexpr int32_t kWidth = 1200;  // tenths of a millimetre
constexpr int32_t kHeight = 600;

// The nearest whole number, halves going to the even neighbour.
double Nearest(double Value) {
    const double floor = std::floor(Value);
    const double rest = Value - floor;
    if (rest > 0.5) return floor + 1;
    if (rest < 0.5) return floor;
    return std::fmod(floor, 2) == 0 ? floor : floor + 1;
}

// A computed coordinate as a whole number. Values come from stored texts, so
// a scale may be absurd (or, from overflowing sums, not a number); neither
// may reach an integer conversion unchecked.
int32_t ToCoordinate(double Value) {
    if (std::isnan(Value)) return 0;
    return static_cast<int32_t>(std::clamp(Value, -1e6, 1e6));
}

// Four digits with leading zeros, as the "XY" and "LL" columns take them. A
// point left of or above the margins has no such form and goes to the margin.
std::string Coordinate(int32_t Value) {
    return IntToZeroStr(std::clamp(Value, 0, 9999), 4);
}

std::string WholeLabel(double Value) {
    if (std::fabs(Value) < 2e9) return IntToStrWidth(static_cast<int32_t>(Nearest(Value)), 0);
    return FloatToStrWidth(0, 0, Value);
}

struct TCurvePoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool Join = true;
};

// What differs between the diagrams; the line sequence around it is common.
struct TDiagram {
    std::vector<int32_t> VerticalLines;  // x of each vertical grid line
    std::vector<std::string> TimeLabels;
    std::vector<int32_t> HorizontalLines;  // y of each horizontal grid line
    std::vector<std::string> ValueLabels;
    std::string ValueTitle;
    std::string TimeTitle;
    int32_t TimeTitleX = 0;
    std::vector<TCurvePoint> Curve;
};

class TLineWriter {
public:
    void Add(std::string Line) { Lines.push_back(std::move(Line)); }
    void MoveTo(int32_t X, int32_t Y) { Add("XY" + Coordinate(X) + Coordinate(Y)); }
    void LineTo(int32_t X, int32_t Y) { Add("LL" + Coordinate(X) + Coordinate(Y)); }
    void Text(const std::string& Text) { Add("T+" + Text); }

    std::vector<std::string> Lines;
};

std::vector<std::string> Draw(const TDiagram& D, int32_t X, int32_t Top) {
    TLineWriter out;
    out.Add("Lw005");
    out.MoveTo(X, Top);
    out.LineTo(X + kWidth, Top);
    out.LineTo(X + kWidth, Top + kHeight);
    out.LineTo(X, Top + kHeight);
    out.LineTo(X, Top);
    out.Add("Lw001D");
    out.Add("ZE010   Arial");
    for (size_t i = 0; i < D.VerticalLines.size(); ++i) {
        const int32_t line = D.VerticalLines[i];
        out.MoveTo(line, Top);
        out.LineTo(line, Top + kHeight);
        out.MoveTo(line - 20, Top + kHeight + 20);
        out.Text(D.TimeLabels[i]);
    }
    for (size_t i = 0; i < D.HorizontalLines.size(); ++i) {
        const int32_t line = D.HorizontalLines[i];
        out.MoveTo(X, line);
        out.LineTo(X + kWidth, line);
        out.MoveTo(X - 100, line - 20);
        out.Text(D.ValueLabels[i]);
    }
    out.MoveTo(X - 100, Top - 70);
    out.Text(D.ValueTitle);
    out.MoveTo(D.TimeTitleX, Top + kHeight + 20);
    out.Text(D.TimeTitle);
    out.Add("LW010");
    for (size_t k = 0; k < D.Curve.size(); ++k) {
        const TCurvePoint& p = D.Curve[k];
        if (k > 0 && p.Join) {
            out.LineTo(p.X, p.Y);
        } else {
            out.MoveTo(p.X, p.Y);
        }
    }
    out.Add("Lw002");
    return std::move(out.Lines);
}

class TSeriesReader {
public:
    explicit TSeriesReader(const TDiagramValueLookup& Lookup) : Lookup_(Lookup) {}

    std::optional<TDiagramValue> Find(int32_t Nr) const {
        return Lookup_ ? Lookup_(Nr) : std::nullopt;
    }
    double Number(int32_t Nr, double Missing = 0) const {
        auto value = Find(Nr);
        return value ? TextToFloat(value->Wert) : Missing;
    }

private:
    const TDiagramValueLookup& Lookup_;
};

struct TScale {
    double Lo = 0;
    double Hi = 0;
};

// Height of value V on a scale, after V is clamped into it.
int32_t CurveY(double V, const TScale& S, int32_t Top) {
    const double clamped = std::clamp(V, S.Lo, S.Hi);
    return Top + kHeight - ToCoordinate(Nearest((clamped - S.Lo) / (S.Hi - S.Lo) * kHeight));
}

void ElevenValueLines(TDiagram& D, const TScale& S, int32_t Top, bool TwoDecimals) {
    for (int32_t i = 0; i <= 10; ++i) {
        D.HorizontalLines.push_back(Top + kHeight - 60 * i);
        const double label = S.Lo + i * (S.Hi - S.Lo) / 10;
        D.ValueLabels.push_back(TwoDecimals ? FloatToStrWidth(0, 2, label) : WholeLabel(label));
    }
}

// "TDIAG" and "T2DIAG": 20 pressures at 6.3 mm steps, scaled in bar below
// 10 and in mbar from there; a zero pressure (a reading the instrument did
// not take) leaves a gap in the curve. That holds also on a scale that does
// not reach down to 0, where the reading would otherwise be drawn as a drop
// to the bottom line and look like a leak.
TDiagram PressureDiagram(const std::vector<double>& Series, const std::vector<double>& Range,
                         double Duration, int32_t TimeDecimals, const std::string& TimeTitle,
                         int32_t TimeTitleX, int32_t X, int32_t Top) {
    double min = 200, max = 0;
    for (double v : Range) {
        if (v < min) min = v;
        if (v > max) max = v;
    }
    const bool bar = max < 10;
    TScale s;
    if (bar) {
        s.Lo = Nearest(((max + min) / 2 - 0.2) * 10) * 0.1;
        s.Hi = s.Lo + 0.4;
    } else if (10 - (max - min) > 0) {
        s.Lo = Nearest(min - (10 - (max - min)) / 2);
        s.Hi = s.Lo + 10;
    } else {
        const double r = Nearest((max - min) * 1.5 / 10) * 10 + 10;
        s.Lo = std::max(Nearest(((max + min) / 2 - r / 4) / 10) * 10 - 10, 0.0);
        s.Hi = s.Lo + r;
    }
    TDiagram d;
    for (int32_t i = 0; i <= 10; ++i) {
        d.VerticalLines.push_back(X + 120 * i);
        d.TimeLabels.push_back(FloatToStrWidth(0, TimeDecimals, i * Duration / 10));
    }
    ElevenValueLines(d, s, Top, bar);
    d.ValueTitle = bar ? "P/bar" : "P/mbar";
    d.TimeTitle = TimeTitle;
    d.TimeTitleX = TimeTitleX;
    bool previousZero = false;
    for (size_t k = 0; k < Series.size(); ++k) {
        const bool zero = Series[k] == 0 || std::clamp(Series[k], s.Lo, s.Hi) == 0;
        d.Curve.push_back({X + 63 * static_cast<int32_t>(k), CurveY(Series[k], s, Top),
                           !zero && !previousZero});
        previousZero = zero;
    }
    return d;
}

TDiagram TDiag(const TSeriesReader& V, int32_t X, int32_t Top) {
    std::vector<double> series{V.Number(1)};
    for (int32_t n = 5; n <= 22; ++n) series.push_back(V.Number(n));
    series.push_back(V.Number(2));
    // Value 4 belongs to the stored test but has no place in the diagram.
    return PressureDiagram(series, series, V.Number(3), 1, "t/min", X + 1270, X, Top);
}

TDiagram T2Diag(const TSeriesReader& V, int32_t X, int32_t Top) {
    std::vector<double> range;
    for (int32_t n = 6; n <= 26; ++n) range.push_back(V.Number(n));
    const std::vector<double> series(range.begin(), range.begin() + 20);
    return PressureDiagram(series, range, V.Number(3), 0, "t/s", X + 1275, X, Top);
}

TDiagram PDiag(const TSeriesReader& V, int32_t X, int32_t Top) {
    auto count = V.Find(3);
    // A count below 1 would put the last point before the first: one point.
    const int32_t n = std::clamp(count ? TextToInt(count->Wert) : 1, 1, 21);
    const double step = V.Number(4, 5);
    std::vector<double> points;
    if (n > 1) {
        points.push_back(V.Number(5));
        for (int32_t k = 1; k <= n - 2; ++k) points.push_back(V.Number(k + 6));
    }
    points.push_back(V.Number(6));
    auto first = V.Find(5);
    const std::string unit = first ? first->Einheit : std::string("mbar");

    // The last point is the end pressure and does not set the range.
    double min = 5000, max = 0;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        min = std::min(min, points[k]);
        max = std::max(max, points[k]);
    }
    double r = max - min;
    if (max / 10 > r) r = max / 10;
    r = r < 20 ? 20 : r < 200 ? 200 : 1000;
    TScale s;
    s.Lo = std::max(Nearest(((max + min) / 2 - r / 2 - 10) / 10) * 10, 0.0);
    s.Hi = s.Lo + r;
    if (s.Hi < max) {
        r *= 2;
        s.Hi = s.Lo + r;
    }
    TDiagram d;
    for (int32_t i = 0; i <= 10; ++i) {
        d.VerticalLines.push_back(X + 120 * i);
        d.TimeLabels.push_back(FloatToStrWidth(0, 0, i * step * 2));
    }
    ElevenValueLines(d, s, Top, false);
    d.ValueTitle = "P/" + unit;
    d.TimeTitle = "t/s";
    d.TimeTitleX = X + 1270;
    for (size_t k = 0; k < points.size(); ++k) {
        d.Curve.push_back({X + 60 * static_cast<int32_t>(k), CurveY(points[k], s, Top), true});
    }
    return d;
}

TDiagram UDiag(const TSeriesReader& V, int32_t X, int32_t Top) {
    constexpr int32_t kFirst = 3, kLast = 93;
    int32_t last = 0;
    for (int32_t n = kLast; n >= kFirst && last == 0; --n) {
        if (V.Find(n)) last = n;
    }
    TDiagram d;
    for (int32_t i = 0; i <= 6; ++i) {
        d.VerticalLines.push_back(X + 200 * i);
        d.TimeLabels.push_back(IntToStrWidth(i * 30, 0));
    }
    static const char* const kLabels[] = {"4,0", "0,0", "-4,0", "-8,0", "-12,0"};
    for (int32_t i = 0; i <= 4; ++i) {
        d.HorizontalLines.push_back(Top + 150 * i);
        d.ValueLabels.push_back(kLabels[i]);
    }
    d.ValueTitle = "P/Pa";
    d.TimeTitle = "t/s";
    d.TimeTitleX = X + 1270;
    const TScale s{-12, 4};
    for (int32_t n = kFirst; last != 0 && n <= last; ++n) {
        const int32_t k = n - kFirst;
        d.Curve.push_back(
            {X + ToCoordinate(Nearest(k * 1200.0 / 90)), CurveY(V.Number(n), s, Top), true});
    }
    return d;
}

}  // namespace

std::optional<TDiagramKind> DiagramKindFromWord(std::string_view Word) {
    if (Word == "TDIAG") return TDiagramKind::TDiag;
    if (Word == "T2DIAG") return TDiagramKind::T2Diag;
    if (Word == "PDIAG") return TDiagramKind::PDiag;
    if (Word == "UDIAG") return TDiagramKind::UDiag;
    return std::nullopt;
}

std::vector<std::string> DiagramLines(TDiagramKind Kind, int32_t X, int32_t Top,
                                      const TDiagramValueLookup& Values) {
    // The corner comes from a script; far off the page is still off the
    // page, and the grid arithmetic must not overflow.
    X = std::clamp(X, -100000, 100000);
    Top = std::clamp(Top, -100000, 100000);
    const TSeriesReader reader(Values);
    switch (Kind) {
        case TDiagramKind::TDiag:
            return Draw(TDiag(reader, X, Top), X, Top);
        case TDiagramKind::T2Diag:
            return Draw(T2Diag(reader, X, Top), X, Top);
        case TDiagramKind::PDiag:
            return Draw(PDiag(reader, X, Top), X, Top);
        case TDiagramKind::UDiag:
            return Draw(UDiag(reader, X, Top), X, Top);
    }
    return {};
}
