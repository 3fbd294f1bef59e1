// The process-wide output that AddPrintLine feeds.
#include "app/reports/print/print_producer.h"

namespace {
TPrintProducer* g_print_output = nullptr;
}

TPrintProducer* PrintOutput() {
    return g_print_output;
}

void SetPrintOutput(TPrintProducer* output) {
    g_print_output = output;
}

void AddPrintLine(const std::string& line) {
    if (g_print_output != nullptr) g_print_output->AddPrintLine(line);
}

void SetReportInfo(const TReportInfo& info) {
    if (g_print_output != nullptr) g_print_output->SetReportInfo(info);
}
