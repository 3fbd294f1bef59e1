// Putting a report on its devices: the preview image, the printer (paper or
// PDF) and the plain text of an e-mail.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "app/base/text/lang_message.h"

class QPrinter;
class TPrintEngine;

// The preview of one page at the engine's zoom: a white page with a border
// and a shadow, nearest(210 x k x zoom / 100) + 6 pixels wide in portrait.
QImage RenderPreviewPage(TPrintEngine& Engine, int Page, int PixelsPerInch);

// Draws the preview page's border and shadow after filling it white.
class TPrintCanvas;
void ClearPreview(TPrintCanvas& Canvas, int Width, int Height);

struct TPrintJob {
    bool all_pages = true;
    int shown_page = 0;  // the page printed without all_pages
    int copies = 1;
    // Asked before each page; true stops the current copy.
    std::function<bool()> cancel_requested;
    // The document's name (a PDF's title), CP1252; empty: the report's "TI".
    std::string title;
    // The messages' language (report_messages.h); empty: German.
    TMessageLookup message_lookup;
};

// Prints on a printer set up by the caller: one print job per copy, or for a
// PDF file one document holding every copy in turn. Empty on success.
std::string PrintReport(TPrintEngine& Engine, QPrinter& Printer, const TPrintJob& Job);

// A PDF of the report: full page (origin at the paper corner), A4, the
// report's orientation. Empty on success.
std::string WriteReportPdf(TPrintEngine& Engine, const std::string& Path, const TPrintJob& Job,
                           int Resolution = 600);
