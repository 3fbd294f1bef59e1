// Turns a manual's text source (Markdown) into the PDF that the program
// opens: the user manual ("Hilfe -> Anleitung") and the report-script manual
// (the script editor's help), one of each per language, on A4 pages. The
// PDF's title is the source's first heading. Run at build time; nothing here
// is part of the program.
//
//   make_manual <source.md> <output.pdf>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_manual <source.md> <output.pdf>\n");
        return 2;
    }
    QGuiApplication App(argc, argv);
    QFile Source(QString::fromLocal8Bit(argv[1]));
    if (!Source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString Text = QString::fromUtf8(Source.readAll());
    QString Title = QStringLiteral("Vostral");
    for (const QString& Line : Text.split(QLatin1Char('\n'))) {
        if (Line.startsWith(QLatin1String("# "))) {
            Title = Line.mid(2).trimmed();
            break;
        }
    }
    QTextDocument Document;
    QFont Font(QStringLiteral("Liberation Sans"), 10);
    Font.setStyleHint(QFont::SansSerif);
    Document.setDefaultFont(Font);
    Document.setMarkdown(Text);

    QPdfWriter Writer(QString::fromLocal8Bit(argv[2]));
    Writer.setTitle(Title);
    Writer.setCreator(QStringLiteral("Vostral"));
    Writer.setPageSize(QPageSize(QPageSize::A4));
    Writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    Writer.setResolution(300);
    Document.setPageSize(Writer.pageLayout().paintRectPixels(Writer.resolution()).size());
    Document.print(&Writer);
    return 0;
}
