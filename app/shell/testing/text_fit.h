// Whether every text a window shows fits the control that shows it, by the
// control's font metrics against its width: a caption, a group box's title,
// a button's caption, a grid's column title and its cells, the text of an
// edit and of a list box. A text that does not fit is cut or elided on the
// screen.
//   std::string Cut = CutTexts(Window);  // "" when every text fits
// Every page of a tab control is looked at in turn. Controls inside a
// scrolled view count too: scrolling brings a control into view, never the
// rest of its cut caption.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <string>

namespace text_fit {

// The width of Text's widest line in Metrics, without the "&" of a mnemonic.
inline int TextWidth(const QFontMetrics& Metrics, QString Text) {
    Text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    int Widest = 0;
    for (const QString& Line : Text.split(QLatin1Char('\n')))
        Widest = std::max(Widest, Metrics.horizontalAdvance(Line));
    return Widest;
}

inline std::string Named(const QWidget& Control) {
    const QString Name = Control.objectName().isEmpty()
                             ? QString::fromLatin1(Control.metaObject()->className())
                             : Control.objectName();
    return Name.toStdString();
}

inline void Note(std::string& Cut, const QWidget& Control, const QString& Text, int Needs,
                 int Has) {
    Cut += Named(Control) + " \"" + Text.toStdString() + "\" needs " + std::to_string(Needs) +
           " px, has " + std::to_string(Has) + "\n";
}

inline void CheckLabel(std::string& Cut, const QLabel& Label) {
    if (Label.text().isEmpty() || Label.wordWrap() || !Label.pixmap().isNull()) return;
    if (Label.textFormat() == Qt::RichText ||
        (Label.textFormat() == Qt::AutoText && Qt::mightBeRichText(Label.text())))
        return;
    const int Needs = TextWidth(Label.fontMetrics(), Label.text()) + 2 * Label.margin() +
                      std::max(0, Label.indent());
    const int Has = Label.contentsRect().width();
    if (Needs > Has) Note(Cut, Label, Label.text(), Needs, Has);
}

inline void CheckButton(std::string& Cut, QAbstractButton& Button) {
    if (Button.text().isEmpty()) return;
    int Needs = 0;
    if (qobject_cast<QPushButton*>(&Button) || qobject_cast<QToolButton*>(&Button)) {
        if (auto* Tool = qobject_cast<QToolButton*>(&Button);
            Tool && Tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !Tool->icon().isNull())
            return;
        // The caption is drawn inside the frame: it is cut when it is wider
        // than the button less the frame and a pixel on each side. (The
        // style's margins pad the size hint; they are no part of the clip.)
        const int Frame = Button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &Button);
        const int Icon = Button.icon().isNull() ? 0 : Button.iconSize().width() + 4;
        Needs = TextWidth(Button.fontMetrics(), Button.text()) + Icon + 2 * (Frame + 1);
    } else {
        // A check box or a radio button: its mark, the gap and the caption.
        Needs = Button.sizeHint().width();
    }
    if (Needs > Button.width()) Note(Cut, Button, Button.text(), Needs, Button.width());
}

inline void CheckGroupBox(std::string& Cut, const QGroupBox& Box) {
    if (Box.title().isEmpty()) return;
    // The title and the frame's indent on both sides, as the box draws it.
    const int Needs = TextWidth(Box.fontMetrics(), Box.title()) + 2 * 8;
    if (Needs > Box.width()) Note(Cut, Box, Box.title(), Needs, Box.width());
}

inline void CheckLineEdit(std::string& Cut, const QLineEdit& Edit) {
    if (Edit.text().isEmpty() || Edit.echoMode() != QLineEdit::Normal) return;
    // The text, the edit's frame and its inner margins, and the cursor.
    const QMargins Margins = Edit.textMargins();
    const int Frame = Edit.hasFrame() ? 2 * Edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const int Needs =
        TextWidth(Edit.fontMetrics(), Edit.text()) + Frame + 2 * 2 + Margins.left() + Margins.right() + 1;
    if (Needs > Edit.width()) Note(Cut, Edit, Edit.text(), Needs, Edit.width());
}

inline void CheckComboBox(std::string& Cut, QComboBox& Box) {
    if (Box.currentText().isEmpty()) return;
    QStyleOptionComboBox Option;
    Option.initFrom(&Box);
    Option.editable = Box.isEditable();
    const QRect Field =
        Box.style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, &Box);
    const int Needs = TextWidth(Box.fontMetrics(), Box.currentText()) + 4;
    if (Needs > Field.width()) Note(Cut, Box, Box.currentText(), Needs, Field.width());
}

inline void CheckGrid(std::string& Cut, QTableView& Grid) {
    QAbstractItemModel* Model = Grid.model();
    if (Model == nullptr) return;
    QHeaderView* Header = Grid.horizontalHeader();
    for (int Column = 0; Column < Model->columnCount(); ++Column) {
        if (Grid.isColumnHidden(Column)) continue;
        const int Has = Grid.columnWidth(Column);
        if (!Header->isHidden()) {
            const int Needs = Header->sectionSizeHint(Column);
            if (Needs > Has)
                Note(Cut, Grid, Model->headerData(Column, Qt::Horizontal).toString(), Needs, Has);
        }
        // The widest cell of the rows shown.
        for (int Row = 0; Row < Model->rowCount(); ++Row) {
            const QModelIndex Index = Model->index(Row, Column);
            const QString Text = Index.data(Qt::DisplayRole).toString();
            if (Text.isEmpty()) continue;
            const int Needs = TextWidth(Grid.fontMetrics(), Text) +
                              2 * (Grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) +
                              (Grid.showGrid() ? 1 : 0);
            if (Needs > Has) Note(Cut, Grid, Text, Needs, Has);
        }
    }
}

// Every cut text of the controls Window shows now.
inline std::string CutTextsShown(QWidget& Window) {
    std::string Cut;
    for (QWidget* Control : Window.findChildren<QWidget*>()) {
        if (!Control->isVisibleTo(&Window) || Control->isWindow()) continue;
        if (auto* Label = qobject_cast<QLabel*>(Control)) CheckLabel(Cut, *Label);
        if (auto* Button = qobject_cast<QAbstractButton*>(Control)) {
            // A tab bar's scroll arrows and the like belong to their control.
            if (!qobject_cast<QAbstractButton*>(Control->parentWidget())) CheckButton(Cut, *Button);
        }
        if (auto* Box = qobject_cast<QGroupBox*>(Control)) CheckGroupBox(Cut, *Box);
        if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
            // A combo box's or a spin box's edit is checked with its box.
            if (!qobject_cast<QComboBox*>(Control->parentWidget()) &&
                !qobject_cast<QAbstractSpinBox*>(Control->parentWidget()))
                CheckLineEdit(Cut, *Edit);
        }
        if (auto* Box = qobject_cast<QComboBox*>(Control)) CheckComboBox(Cut, *Box);
        if (auto* Grid = qobject_cast<QTableView*>(Control)) CheckGrid(Cut, *Grid);
    }
    return Cut;
}

}  // namespace text_fit

// Every cut text of Window, on each page of its tab controls in turn; the
// pages shown before are shown again.
inline std::string CutTexts(QWidget& Window) {
    std::string Cut = text_fit::CutTextsShown(Window);
    for (QTabWidget* Tabs : Window.findChildren<QTabWidget*>()) {
        if (!Tabs->isVisibleTo(&Window)) continue;
        const int Shown = Tabs->currentIndex();
        for (int Page = 0; Page < Tabs->count(); ++Page) {
            if (Page == Shown) continue;
            Tabs->setCurrentIndex(Page);
            QCoreApplication::processEvents();
            const std::string PageCut = text_fit::CutTextsShown(*Tabs->widget(Page));
            if (!PageCut.empty()) Cut += "[" + Tabs->tabText(Page).toStdString() + "]\n" + PageCut;
        }
        Tabs->setCurrentIndex(Shown);
    }
    return Cut;
}
