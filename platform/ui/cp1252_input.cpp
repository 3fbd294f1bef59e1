// Text widgets that take only what CP1252 holds; see cp1252_input.h.
#include "platform/ui/cp1252_input.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>
#include <vector>

#include "platform/codepage/codepage.h"

namespace {

// The length in UTF-16 units of the character at Text[At] when CP1252 cannot
// hold it, else 0.
qsizetype MisfitAt(QStringView Text, qsizetype At) {
    const QChar C = Text[At];
    if (C.isHighSurrogate() && At + 1 < Text.size() && Text[At + 1].isLowSurrogate()) return 2;
    if (C.isSurrogate()) return 1;
    return UnicodeToCp1252(C.unicode()) ? 0 : 1;
}

}  // namespace

bool FitsCp1252(QStringView Text) {
    for (qsizetype At = 0; At < Text.size(); ++At)
        if (MisfitAt(Text, At) != 0) return false;
    return true;
}

QValidator::State TCp1252Validator::validate(QString& Input, int&) const {
    if (FitsCp1252(Input)) return Acceptable;
    QApplication::beep();
    return Invalid;
}

void TakeOnlyCp1252(QLineEdit* Edit) {
    if (Edit->validator() == nullptr) Edit->setValidator(new TCp1252Validator(Edit));
}

void TakeOnlyCp1252(QComboBox* Combo) {
    if (Combo->lineEdit() != nullptr) TakeOnlyCp1252(Combo->lineEdit());
}

void TakeOnlyCp1252(QPlainTextEdit* Memo) {
    // After every change, whatever brought it: what does not fit is dropped
    // at once, joined to the change, so that an undo takes back both.
    QObject::connect(Memo, &QPlainTextEdit::textChanged, Memo, [Memo] {
        // One position per character of the document, line ends included.
        const QString Text = Memo->toPlainText();
        std::vector<std::pair<int, int>> Misfits;  // position, length
        for (qsizetype At = 0; At < Text.size(); ++At) {
            const qsizetype Length = MisfitAt(Text, At);
            if (Length == 0) continue;
            Misfits.emplace_back(static_cast<int>(At), static_cast<int>(Length));
            At += Length - 1;
        }
        if (Misfits.empty()) return;
        QApplication::beep();
        QTextCursor Drop(Memo->document());
        Drop.joinPreviousEditBlock();
        // From the end, so that the positions before each stay valid.
        for (auto It = Misfits.rbegin(); It != Misfits.rend(); ++It) {
            Drop.setPosition(It->first);
            Drop.setPosition(It->first + It->second, QTextCursor::KeepAnchor);
            Drop.removeSelectedText();
        }
        Drop.endEditBlock();
    });
}

QWidget* TCp1252ItemDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                           const QModelIndex& Index) const {
    QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
    if (auto* Edit = qobject_cast<QLineEdit*>(Editor)) TakeOnlyCp1252(Edit);
    return Editor;
}
