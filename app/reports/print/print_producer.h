// The one interface through which every report is produced: a producer
// clears the report, hands over print command lines one at a time and then
// finishes the report. The output engine implements it; the shell's
// device-information sheet, the report scripts and the heating check call it,
// and tests record what they are given.
#pragma once

#include <string>
#include <vector>

// What a report is: its kind ("Abgasmessung", "Heizungscheck"), the
// customer number and the day (DD.MM.YYYY), each empty when the report has
// none (CP1252). The output names a PDF of the report after them and gives
// them as the PDF's title.
struct TReportInfo {
    std::string Kind;
    std::string Customer;
    std::string Date;
    bool operator==(const TReportInfo&) const = default;
};

class TPrintProducer {
public:
    virtual ~TPrintProducer() = default;

    // Starts a new report: every page and block emptied, layout defaults restored.
    virtual void ClearReport() = 0;
    // One print command line (CP1252 bytes, no line end).
    virtual void AddPrintLine(const std::string& Line) = 0;
    // Ends the report; the output window then shows or mails it.
    virtual void FinishReport() = 0;
    // What the report is; after ClearReport, which forgets it.
    virtual void SetReportInfo(const TReportInfo& Info) { (void)Info; }
};

// Collects what a producer hands over, for tests of producers.
class TRecordingPrintProducer : public TPrintProducer {
public:
    void ClearReport() override {
        lines.clear();
        ++clear_count;
    }
    void AddPrintLine(const std::string& Line) override { lines.push_back(Line); }
    void FinishReport() override { ++finish_count; }
    void SetReportInfo(const TReportInfo& Info) override { info = Info; }

    std::vector<std::string> lines;
    TReportInfo info;
    int clear_count = 0;
    int finish_count = 0;
};

// The one output window's producer, installed by the program at start-up.
// Null until installed; callers that find none have nowhere to print.
TPrintProducer* PrintOutput();
void SetPrintOutput(TPrintProducer* Output);

// Hands a line to the installed output (nothing happens when none is).
void AddPrintLine(const std::string& Line);
// Tells the installed output what the report is (nothing when none is).
void SetReportInfo(const TReportInfo& info);
