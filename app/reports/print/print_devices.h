// Putting a report on its devices: the preview image, the printer (paper or
// PDF) and the plain text of an e-mail.
#pragma once

#include <QImage>
#include <functional>
#include <string>

class QPrinter;
class TPrintEngine;

// The preview of one page at the engine's zoom: a white page with a border
// and a shadow, nearest(210 x k x zoom / 100) + 6 pixels wide in portrait.
QImage RenderPreviewPage(TPrintEngine& engine, int page, int pixels_per_inch);

// Draws the preview page's border and shadow after filling it white.
class TPrintCanvas;
void ClearPreview(TPrintCanvas& canvas, int width, int height);

struct TPrintJob {
    bool all_pages = true;
    int shown_page = 0;  // the page printed without all_pages
    int copies = 1;
    // Asked before each page; true stops the current copy.
    std::function<bool()> cancel_requested;
    // The document's name (a PDF's title), CP1252; empty: the report's "TI".
    std::string title;
};

// Prints on a printer set up by the caller: one print job per copy, or for a
// PDF file one document holding every copy in turn. Empty on success.
std::string PrintReport(TPrintEngine& engine, QPrinter& printer, const TPrintJob& job);

// A PDF of the report: full page (origin at the paper corner), A4, the
// report's orientation. Empty on success.
std::string WriteReportPdf(TPrintEngine& engine, const std::string& path, const TPrintJob& job,
                           int resolution = 600);
