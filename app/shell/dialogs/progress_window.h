// TFormMInfo: the progress window of long operations.
//
// Start shows it with a title (and, if asked, a cancel button); SetMax,
// SetPosition and SetInfo update it and pump the event queue once, so it
// repaints and its button works while the caller's loop runs. The caller
// reads Cancelled and hides the window when done.
#pragma once

#include <QWidget>
#include <string>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TFormMInfo : public QWidget {
    Q_OBJECT
public:
    explicit TFormMInfo(QWidget* Parent = nullptr);

    void Start(const std::string& Title, bool WithCancel);
    void SetInfo(const std::string& Text);
    void SetPosition(int Value);
    void SetMax(int Value);

    bool Cancelled = false;

    QFrame* Panel;
    QLabel* LabelTitel;
    QLabel* LabelInfo;
    QLabel* Labelinfo2;
    QProgressBar* Progress;
    QPushButton* BtAbbruch;

private:
    void BtAbbruchClick();
};

// The long-lived instance, created at start-up.
inline TFormMInfo* FormMInfo = nullptr;
