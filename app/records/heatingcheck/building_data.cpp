// Building and heat-generator data of a heating check; see building_data.h.
#include "app/records/heatingcheck/building_data.h"

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/records/common/field_cut.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/dataset/fields.h"

namespace {

// Where the record definition puts each value.
struct TBuildingValueNr {
    int32_t Nr;
    const char* Field;
};
// Found by number, so a record that ends before 29 simply fills nothing. The order here is the
// order in which the values are handed on and set.
constexpr TBuildingValueNr kBuildingValues[] = {
    {29, "gebbaujahr"},       {30, "gebgeschosshoehe"}, {31, "gebgeschosszahl"},
    {32, "gebheizflaeche"},   {33, "gebwohneinheiten"}, {34, "weleistung"},
    {35, "weerrichtung"},     {36, "webrennstoff"},
};

// Null when the instrument did not record the value. The pointer leads into Texts and holds only
// as long as Texts is unchanged.
const std::string* TextOf(const TMeasuredTexts& Texts, int32_t Nr) {
    for (const auto& [At, Text] : Texts)
        if (At == Nr) return &Text;
    return nullptr;
}

// Blanks alone count as empty, so a text field that holds only spaces can still take the measured
// value.
bool IsEmpty(TField& Field) {
    return Field.IsNull() || !IsNotBlank(Field.AsString());
}

// Whether Text gives the field a value: a number other than 0, a text that
// is not blank.
bool GivesValue(TField& Field, const std::string& Text) {
    if (dynamic_cast<TIntegerField*>(&Field) != nullptr) return TextToInt(Text) != 0;
    if (dynamic_cast<TFloatField*>(&Field) != nullptr) return TextToFloat(Text) != 0;
    return IsNotBlank(Text);
}

}  // namespace

// Changes nothing in Row, so the caller can look at the result first and start an edit only when
// there is something to set.
std::vector<TBuildingValue> BuildingDataToTake(TDataSet& Row, const TMeasuredTexts& Texts) {
    std::vector<TBuildingValue> Taken;
    for (const TBuildingValueNr& Value : kBuildingValues) {
        const std::string* Text = TextOf(Texts, Value.Nr);
        TField* Field = Row.FindField(Value.Field);
        // The null checks must come first, as the two calls after them dereference both pointers.
        if (Text == nullptr || Field == nullptr || !IsEmpty(*Field) || !GivesValue(*Field, *Text))
            continue;
        Taken.push_back({Value.Field, *Text});
    }
    return Taken;
}

void SetBuildingData(TDataSet& Row, const std::vector<TBuildingValue>& Values) {
    for (const TBuildingValue& Value : Values) {
        TField* Field = Row.FieldByName(Value.Field);
        // The same type tests as in GivesValue, so the text that was judged as a number is also
        // stored as that number.
        if (dynamic_cast<TIntegerField*>(Field) != nullptr)
            Field->SetAsInteger(TextToInt(Value.Text));
        else if (dynamic_cast<TFloatField*>(Field) != nullptr)
            Field->SetAsFloat(TextToFloat(Value.Text));
        else
            SetFieldCut(Row, Value.Field, TrimBlanks(Value.Text));
    }
}
