// The process-wide output that AddPrintLine feeds.
#include "app/reports/print/print_producer.h"

namespace {
// Not owned: nothing here deletes it, so an installed producer must stay alive until it is
// replaced.
TPrintProducer* g_print_output = nullptr;
}

TPrintProducer* PrintOutput() {
    return g_print_output;
}

// Passing null uninstalls the output, after which lines are dropped.
void SetPrintOutput(TPrintProducer* Output) {
    g_print_output = Output;
}

void AddPrintLine(const std::string& Line) {
    if (g_print_output != nullptr) g_print_output->AddPrintLine(Line);
}

void SetReportInfo(const TReportInfo& Info) {
    if (g_print_output != nullptr) g_print_output->SetReportInfo(Info);
}
