// See edit_items.h.
#include "app/records/common/edit_items.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "platform/ui/field_bindings.h"
#include "platform/ui/qt_text.h"

std::vector<QLineEdit*> AddBoundEdits(QWidget* Parent, QGridLayout* Grid,
                                      std::span<const TEditItem> Items, TDataSource* Source,
                                      std::vector<std::unique_ptr<TFieldBinding>>& Bindings,
                                      int Column) {
    std::vector<QLineEdit*> Edits;
    // An empty grid reports one row.
    int Row = Grid->count() == 0 ? 0 : Grid->rowCount();
    for (const TEditItem& Item : Items)
        Edits.push_back(AddBoundEdit(Parent, Grid, Item, Source, Bindings, Row++, Column));
    return Edits;
}

QLineEdit* AddBoundEdit(QWidget* Parent, QGridLayout* Grid, const TEditItem& Item,
                        TDataSource* Source, std::vector<std::unique_ptr<TFieldBinding>>& Bindings,
                        int Row, int Column, int Span) {
    auto* Label = new QLabel(Cp1252ToQString(Item.Caption), Parent);
    Label->setObjectName(QString::fromLatin1(Item.Label));
    auto* Edit = new QLineEdit(Parent);
    Edit->setObjectName(QString::fromLatin1(Item.Edit));
    // The label names the edit's field where a value is refused.
    Label->setBuddy(Edit);
    Grid->addWidget(Label, Row, Column);
    Grid->addWidget(Edit, Row, Column + 1, 1, Span);
    auto Binding = std::make_unique<TLineEditBinding>(Edit, Source, Item.Field);
    if (Item.ReadOnly) Binding->SetReadOnly(true);
    Bindings.push_back(std::move(Binding));
    return Edit;
}

namespace {

// A button that takes its usual width where there is room and, in a row
// that has none, gives up what its caption does not need: a row of six
// captions in a longer language would otherwise widen its window past the
// main window's work area.
class TRecordButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize minimumSizeHint() const override {
        QStyleOptionButton Option;
        initStyleOption(&Option);
        const int Margins = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, &Option, this) +
                                 style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, this));
        const int Caption = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
        const int Icon = icon().isNull() ? 0 : iconSize().width() + 4;
        return {std::min(sizeHint().width(), Caption + Icon + Margins), sizeHint().height()};
    }
};

}  // namespace

QPushButton* MakeRecordButton(QWidget* Parent, const char* Name, const char* Caption,
                              const char* Hint) {
    auto* Button = new TRecordButton(Cp1252ToQString(Caption), Parent);
    Button->setSizePolicy(QSizePolicy::Preferred, Button->sizePolicy().verticalPolicy());
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setToolTip(Cp1252ToQString(Hint));
    return Button;
}
