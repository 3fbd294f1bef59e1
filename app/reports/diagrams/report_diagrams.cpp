// Diagram print lines: the grid every diagram shares, and per diagram its
// series, scale and labels.
#include "app/reports/diagrams/report_diagrams.h"

#include <algorithm>
#include <cmath>

#include "app/base/text/number_text.h"

namespace {

constexpr int32_t kWidth = 1200;  // tenths of a millimetre
constexpr int32_t kHeight = 600;

// The nearest whole number, halves going to the even neighbour.
double Nearest(double Value) {
    const double Floor = std::floor(Value);
    const double Rest = Value - Floor;
    if (Rest > 0.5) return Floor + 1;
    if (Rest < 0.5) return Floor;
    return std::fmod(Floor, 2) == 0 ? Floor : Floor + 1;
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
    TLineWriter Out;
    Out.Add("Lw005");
    Out.MoveTo(X, Top);
    Out.LineTo(X + kWidth, Top);
    Out.LineTo(X + kWidth, Top + kHeight);
    Out.LineTo(X, Top + kHeight);
    Out.LineTo(X, Top);
    Out.Add("Lw001D");
    Out.Add("ZE010   Arial");
    for (size_t I = 0; I < D.VerticalLines.size(); ++I) {
        const int32_t line = D.VerticalLines[I];
        Out.MoveTo(line, Top);
        Out.LineTo(line, Top + kHeight);
        Out.MoveTo(line - 20, Top + kHeight + 20);
        Out.Text(D.TimeLabels[I]);
    }
    for (size_t I = 0; I < D.HorizontalLines.size(); ++I) {
        const int32_t line = D.HorizontalLines[I];
        Out.MoveTo(X, line);
        Out.LineTo(X + kWidth, line);
        Out.MoveTo(X - 100, line - 20);
        Out.Text(D.ValueLabels[I]);
    }
    Out.MoveTo(X - 100, Top - 70);
    Out.Text(D.ValueTitle);
    Out.MoveTo(D.TimeTitleX, Top + kHeight + 20);
    Out.Text(D.TimeTitle);
    Out.Add("LW010");
    for (size_t K = 0; K < D.Curve.size(); ++K) {
        const TCurvePoint& P = D.Curve[K];
        if (K > 0 && P.Join) {
            Out.LineTo(P.X, P.Y);
        } else {
            Out.MoveTo(P.X, P.Y);
        }
    }
    Out.Add("Lw002");
    return std::move(Out.Lines);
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
    const double Clamped = std::clamp(V, S.Lo, S.Hi);
    return Top + kHeight - ToCoordinate(Nearest((Clamped - S.Lo) / (S.Hi - S.Lo) * kHeight));
}

void ElevenValueLines(TDiagram& D, const TScale& S, int32_t Top, bool TwoDecimals) {
    for (int32_t I = 0; I <= 10; ++I) {
        D.HorizontalLines.push_back(Top + kHeight - 60 * I);
        const double Label = S.Lo + I * (S.Hi - S.Lo) / 10;
        D.ValueLabels.push_back(TwoDecimals ? FloatToStrWidth(0, 2, Label) : WholeLabel(Label));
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
    double Min = 200, Max = 0;
    for (double v : Range) {
        if (v < Min) Min = v;
        if (v > Max) Max = v;
    }
    const bool Bar = Max < 10;
    TScale s;
    if (Bar) {
        s.Lo = Nearest(((Max + Min) / 2 - 0.2) * 10) * 0.1;
        s.Hi = s.Lo + 0.4;
    } else if (10 - (Max - Min) > 0) {
        s.Lo = Nearest(Min - (10 - (Max - Min)) / 2);
        s.Hi = s.Lo + 10;
    } else {
        const double R = Nearest((Max - Min) * 1.5 / 10) * 10 + 10;
        s.Lo = std::max(Nearest(((Max + Min) / 2 - R / 4) / 10) * 10 - 10, 0.0);
        s.Hi = s.Lo + R;
    }
    TDiagram d;
    for (int32_t I = 0; I <= 10; ++I) {
        d.VerticalLines.push_back(X + 120 * I);
        d.TimeLabels.push_back(FloatToStrWidth(0, TimeDecimals, I * Duration / 10));
    }
    ElevenValueLines(d, s, Top, Bar);
    d.ValueTitle = Bar ? "P/bar" : "P/mbar";
    d.TimeTitle = TimeTitle;
    d.TimeTitleX = TimeTitleX;
    bool PreviousZero = false;
    for (size_t K = 0; K < Series.size(); ++K) {
        const bool Zero = Series[K] == 0 || std::clamp(Series[K], s.Lo, s.Hi) == 0;
        d.Curve.push_back({X + 63 * static_cast<int32_t>(K), CurveY(Series[K], s, Top),
                           !Zero && !PreviousZero});
        PreviousZero = Zero;
    }
    return d;
}

TDiagram TDiag(const TSeriesReader& V, int32_t X, int32_t Top) {
    std::vector<double> series{V.Number(1)};
    for (int32_t N = 5; N <= 22; ++N) series.push_back(V.Number(N));
    series.push_back(V.Number(2));
    // Value 4 belongs to the stored test but has no place in the diagram.
    return PressureDiagram(series, series, V.Number(3), 1, "t/min", X + 1270, X, Top);
}

TDiagram T2Diag(const TSeriesReader& V, int32_t X, int32_t Top) {
    std::vector<double> range;
    for (int32_t N = 6; N <= 26; ++N) range.push_back(V.Number(N));
    const std::vector<double> series(range.begin(), range.begin() + 20);
    return PressureDiagram(series, range, V.Number(3), 0, "t/s", X + 1275, X, Top);
}

TDiagram PDiag(const TSeriesReader& V, int32_t X, int32_t Top) {
    auto Count = V.Find(3);
    // A count below 1 would put the last point before the first: one point.
    const int32_t N = std::clamp(Count ? TextToInt(Count->Wert) : 1, 1, 21);
    const double Step = V.Number(4, 5);
    std::vector<double> Points;
    if (N > 1) {
        Points.push_back(V.Number(5));
        for (int32_t K = 1; K <= N - 2; ++K) Points.push_back(V.Number(K + 6));
    }
    Points.push_back(V.Number(6));
    auto First = V.Find(5);
    const std::string Unit = First ? First->Einheit : std::string("mbar");

    // The last point is the end pressure and does not set the range.
    double Min = 5000, Max = 0;
    for (size_t K = 0; K + 1 < Points.size(); ++K) {
        Min = std::min(Min, Points[K]);
        Max = std::max(Max, Points[K]);
    }
    double R = Max - Min;
    if (Max / 10 > R) R = Max / 10;
    R = R < 20 ? 20 : R < 200 ? 200 : 1000;
    TScale s;
    s.Lo = std::max(Nearest(((Max + Min) / 2 - R / 2 - 10) / 10) * 10, 0.0);
    s.Hi = s.Lo + R;
    if (s.Hi < Max) {
        R *= 2;
        s.Hi = s.Lo + R;
    }
    TDiagram d;
    for (int32_t I = 0; I <= 10; ++I) {
        d.VerticalLines.push_back(X + 120 * I);
        d.TimeLabels.push_back(FloatToStrWidth(0, 0, I * Step * 2));
    }
    ElevenValueLines(d, s, Top, false);
    d.ValueTitle = "P/" + Unit;
    d.TimeTitle = "t/s";
    d.TimeTitleX = X + 1270;
    for (size_t K = 0; K < Points.size(); ++K) {
        d.Curve.push_back({X + 60 * static_cast<int32_t>(K), CurveY(Points[K], s, Top), true});
    }
    return d;
}

TDiagram UDiag(const TSeriesReader& V, int32_t X, int32_t Top) {
    constexpr int32_t KFirst = 3, KLast = 93;
    int32_t Last = 0;
    for (int32_t N = KLast; N >= KFirst && Last == 0; --N) {
        if (V.Find(N)) Last = N;
    }
    TDiagram d;
    for (int32_t I = 0; I <= 6; ++I) {
        d.VerticalLines.push_back(X + 200 * I);
        d.TimeLabels.push_back(IntToStrWidth(I * 30, 0));
    }
    static const char* const KLabels[] = {"4,0", "0,0", "-4,0", "-8,0", "-12,0"};
    for (int32_t I = 0; I <= 4; ++I) {
        d.HorizontalLines.push_back(Top + 150 * I);
        d.ValueLabels.push_back(KLabels[I]);
    }
    d.ValueTitle = "P/Pa";
    d.TimeTitle = "t/s";
    d.TimeTitleX = X + 1270;
    const TScale s{-12, 4};
    for (int32_t N = KFirst; Last != 0 && N <= Last; ++N) {
        const int32_t K = N - KFirst;
        d.Curve.push_back(
            {X + ToCoordinate(Nearest(K * 1200.0 / 90)), CurveY(V.Number(N), s, Top), true});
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
    const TSeriesReader Reader(Values);
    switch (Kind) {
        case TDiagramKind::TDiag:
            return Draw(TDiag(Reader, X, Top), X, Top);
        case TDiagramKind::T2Diag:
            return Draw(T2Diag(Reader, X, Top), X, Top);
        case TDiagramKind::PDiag:
            return Draw(PDiag(Reader, X, Top), X, Top);
        case TDiagramKind::UDiag:
            return Draw(UDiag(Reader, X, Top), X, Top);
    }
    return {};
}
