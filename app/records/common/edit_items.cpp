// See edit_items.h.
#include "app/records/common/edit_items.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/field_bindings.h"
#include "platform/ui/qt_text.h"

std::vector<QLineEdit*> AddBoundEdits(QWidget* Parent, QGridLayout* Grid,
                                      std::span<const TEditItem> Items, TDataSource* Source,
                                      std::vector<std::unique_ptr<TFieldBinding>>& Bindings,
                                      int Column) {
    std::vector<QLineEdit*> Edits;
    // An empty grid reports one row.
    int Row = Grid->count() == 0 ? 0 : Grid->rowCount();
    for (const TEditItem& Item : Items) {
        auto* Label = new QLabel(Cp1252ToQString(Item.Caption), Parent);
        Label->setObjectName(QString::fromLatin1(Item.Label));
        auto* Edit = new QLineEdit(Parent);
        Edit->setObjectName(QString::fromLatin1(Item.Edit));
        Grid->addWidget(Label, Row, Column);
        Grid->addWidget(Edit, Row, Column + 1);
        ++Row;
        auto Binding = std::make_unique<TLineEditBinding>(Edit, Source, Item.Field);
        if (Item.ReadOnly) Binding->SetReadOnly(true);
        Bindings.push_back(std::move(Binding));
        Edits.push_back(Edit);
    }
    return Edits;
}

QPushButton* MakeRecordButton(QWidget* Parent, const char* Name, const char* Caption,
                              const char* Hint) {
    auto* Button = new QPushButton(Cp1252ToQString(Caption), Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setToolTip(Cp1252ToQString(Hint));
    return Button;
}
