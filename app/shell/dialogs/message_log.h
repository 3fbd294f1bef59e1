// TFormError: the message log ("Informationen").
//
// Callers clear it, add their lines and show it when it holds any. The log
// can be printed (a marker line starts a new page) and saved as a text file.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPrinter;
class QToolButton;
class QFrame;
class TFileFilter;

// The first character of a marker line.
inline constexpr char kMarkerChar = '\x10';

// The printed log: three empty lines, then each line after five blanks; a
// marker line ends the page instead of being printed.
std::vector<std::vector<std::string>> BuildLogPages(const std::vector<std::string>& Lines);

class TFormError : public QDialog {
    Q_OBJECT
public:
    explicit TFormError(QWidget* Parent = nullptr);

    // A text starting with the marker character is stored as the marker line
    // alone (the marker and 16 dashes).
    void AddLine(const std::string& Text);
    void Clear();
    // The log's lines, CP1252.
    std::vector<std::string> Lines() const;

    // The buttons' work once the user has chosen a printer or a file. Both
    // report a failure in an error box and return false.
    bool PrintTo(QPrinter& Printer);
    bool SaveToFile(const std::string& FileName);

    // Lines added since the last Clear.
    int LineCount = 0;

    QFrame* ElPanel1;
    QToolButton* BtClose;
    QToolButton* BtDrucken;
    QToolButton* BtSave;
    // The save dialog's filter.
    TFileFilter* SaveDialog1;
    QPlainTextEdit* MemoAus;

private:
    void ButtonDruckerClick();
    void ButtonDateiClick();
};

// The long-lived instance, created at start-up.
inline TFormError* FormError = nullptr;
