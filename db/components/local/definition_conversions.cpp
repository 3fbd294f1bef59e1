// Conversions of field and index definitions between the framework's, the
// extended and the engine's forms.
#include "db/components/local/definition_conversions.h"

#include <algorithm>
#include <charconv>

#include "db/components/local/field_type_map.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/constraint_manager.h"
#include "platform/codepage/same_text_index.h"
#include "platform/dataset/database_error.h"

namespace {

// The separator depends on Result being non-empty: {"A", "B"} gives "A;B" and an empty list gives
// "". The size texts passed by EngineIndexDefToAdvIndexDef are never empty, so their positions
// still match the columns.
std::string JoinNames(const std::vector<std::string>& Names) {
    std::string Result;
    for (const std::string& Name : Names) {
        if (!Result.empty()) Result += ';';
        Result += Name;
    }
    return Result;
}

bool ContainsName(const std::vector<std::string>& Names, const std::string& Name) {
    return std::any_of(Names.begin(), Names.end(),
                       [&](const std::string& N) { return SameText(N, Name); });
}

// The whole text must be a number: "30" gives 30, while "3x" stops at the x and raises the error.
// Empty text and values beyond int32_t fail too, and from_chars accepts neither leading spaces nor
// a plus sign.
int32_t IndexedSizeOf(const std::string& Text) {
    int32_t Value = 0;
    const char* End = Text.data() + Text.size();
    auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
    if (Error != std::errc() || Ptr != End) {
        throw EDatabaseError("'" + Text + "' is not a valid integer value");
    }
    return Value;
}

// The visible field that shows table field TableFieldNo, or nil.
const TVDBFieldDef* VisibleFieldOf(const TVDBFieldDefs& FieldDefs, int32_t TableFieldNo) {
    // A visible definition's FieldNo is compared with a position in the table's list, not with its
    // own position I, since a cursor may show fields in another order or leave some out.
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        if (FieldDefs.GetFieldDef(I).FieldNo == TableFieldNo) return &FieldDefs.GetFieldDef(I);
    }
    return nullptr;
}

}  // namespace

// Carries over name, type and size only. Required is not taken along, because the engine keeps it
// as a NOT NULL constraint and this function has no constraint list to fill.
void FieldDefsToEngineFieldDefs(const TFieldDefs& FieldDefs, TVDBFieldDefs& EngineFieldDefs) {
    EngineFieldDefs.Clear();
    for (int I = 0; I < FieldDefs.Count(); ++I) {
        TVDBFieldDef& Def = EngineFieldDefs.Add();
        Def.Name = FieldDefs[I].Name;
        Def.SetDataType(DataSetFieldTypeToAdvancedType(FieldDefs[I].DataType), FieldDefs[I].Size);
    }
}

// Members without a framework counterpart keep the defaults of a new definition, such as FieldID
// -1 and AutoincIncrement 1.
void FieldDefsToAdvFieldDefs(const TFieldDefs& FieldDefs, TVDBAdvFieldDefs& AdvFieldDefs) {
    AdvFieldDefs.Clear();
    for (int I = 0; I < FieldDefs.Count(); ++I) {
        TVDBAdvFieldDef& Def = AdvFieldDefs.AddFieldDef();
        Def.Name = FieldDefs[I].Name;
        Def.DataType = DataSetFieldTypeToAdvancedType(FieldDefs[I].DataType);
        Def.Size = FieldDefs[I].Size;
        Def.Required = FieldDefs[I].Required;
    }
}

// Loses information: default values, bounds, AUTOINC and BLOB settings have no place in the
// arguments passed to Add.
void AdvFieldDefsToFieldDefs(const TVDBAdvFieldDefs& AdvFieldDefs, TFieldDefs& FieldDefs) {
    FieldDefs.Clear();
    for (int32_t I = 0; I < AdvFieldDefs.GetCount(); ++I) {
        const TVDBAdvFieldDef& Def = AdvFieldDefs.GetItem(I);
        FieldDefs.Add(Def.Name, AdvancedTypeToDataSetFieldType(Def.DataType), Def.Size,
                      Def.Required);
    }
}

// EngineIndexDefs must be filled before the call, since the key constraints are derived from it.
// The constraints come out in a fixed order: for each field its NOT NULL and then its CHECK, and
// after all fields the keys.
void AdvFieldDefsToEngineFieldDefs(const TVDBAdvFieldDefs& AdvFieldDefs,
                                   TVDBFieldDefs& EngineFieldDefs,
                                   const TVDBIndexDefs& EngineIndexDefs, bool NoConstraints,
                                   TVDBConstraintDefs& ConstraintDefs) {
    EngineFieldDefs.Clear();
    ConstraintDefs.Clear();
    for (int32_t I = 0; I < AdvFieldDefs.GetCount(); ++I) {
        const TVDBAdvFieldDef& Adv = AdvFieldDefs.GetItem(I);
        TVDBFieldDef& Def = EngineFieldDefs.Add();
        Def.Name = Adv.Name;
        Def.SetDataType(Adv.DataType, Adv.Size);
        Def.BlobCompressionAlgorithm = Adv.BlobCompressionAlgorithm;
        Def.BlobCompressionMode = Adv.BlobCompressionMode;
        // Zero or a negative size selects the default, so a definition with BlobBlockSize 0
        // arrives in the engine with 102400.
        Def.BlobBlockSize = Adv.BlobBlockSize > 0 ? Adv.BlobBlockSize : DefaultStreamBlockSize;
        Def.AutoincIncrement = Adv.AutoincIncrement;
        Def.AutoincInitialValue = Adv.AutoincInitialValue;
        Def.AutoincMinValue = Adv.AutoincMinValue;
        Def.AutoincMaxValue = Adv.AutoincMaxValue;
        Def.AutoincCycled = Adv.AutoincCycled;
        Def.DefaultValue.Assign(Adv.DefaultValue, true);
        // Skips just the constraints of this field; the default value above is already copied, and
        // the key constraints after the loop are still made.
        if (NoConstraints) continue;
        // The target is given by name here, whereas EngineFieldDefsToAdvFieldDefs searches by
        // TargetObjectID. The object IDs have to be set in between for the way back to work.
        if (Adv.Required) ConstraintDefs.AddNotNull().TargetName = Adv.Name;
        // One bound is enough for a check. The other is copied as null, which leaves that side
        // open.
        if (!Adv.MinValue.IsNull() || !Adv.MaxValue.IsNull()) {
            TVDBConstraintDefCheck& Check = ConstraintDefs.AddCheck();
            Check.TargetName = Adv.Name;
            Check.MinValue.Assign(Adv.MinValue, true);
            Check.MaxValue.Assign(Adv.MaxValue, true);
        }
    }
    // An index that is neither primary nor unique adds no constraint.
    for (int32_t I = 0; I < EngineIndexDefs.GetCount(); ++I) {
        IndexDefToKeyConstraint(EngineIndexDefs.GetIndexDef(I), ConstraintDefs);
    }
}

// Runs in two passes: the first copies each visible field, the second lays the constraints over
// the result. The second needs the first to be complete, because it finds its target by name in
// AdvFieldDefs.
void EngineFieldDefsToAdvFieldDefs(const TVDBFieldDefs& FieldDefs,
                                   const TVDBFieldDefs& TableFieldDefs,
                                   const TVDBConstraintDefs& ConstraintDefs,
                                   TVDBAdvFieldDefs& AdvFieldDefs) {
    // The list's own definitions take the values in place (an opening reads
    // back the fields the list was made from): every member is written, the
    // constraint's three reset for the loop below.
    AdvFieldDefs.Resize(FieldDefs.GetCount());
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        TVDBAdvFieldDef& Adv = AdvFieldDefs.GetItem(I);
        Adv.Name = Def.Name;
        Adv.Required = false;
        Adv.MinValue.Clear(0);
        Adv.MaxValue.Clear(0);
        Adv.FieldID = Def.ObjectID;
        Adv.DataType = Def.AdvancedType;
        // The extended form gives a GUID field no size: one that has 38 in the engine is read back
        // with 0.
        Adv.Size = Def.AdvancedType == adtGuid ? 0 : Def.Size;
        Adv.AutoincIncrement = Def.AutoincIncrement;
        Adv.AutoincInitialValue = Def.AutoincInitialValue;
        Adv.AutoincMinValue = Def.AutoincMinValue;
        Adv.AutoincMaxValue = Def.AutoincMaxValue;
        Adv.AutoincCycled = Def.AutoincCycled;
        // An unknown algorithm is turned into none on this way only; AdvFieldDefsToEngineFieldDefs
        // passes the number on unchanged.
        Adv.BlobCompressionAlgorithm = NormalizeCompressionAlgorithm(Def.BlobCompressionAlgorithm);
        Adv.BlobCompressionMode = Def.BlobCompressionMode;
        Adv.BlobBlockSize = Def.BlobBlockSize;
        Adv.DefaultValue.Assign(Def.DefaultValue, true);
    }
    for (int32_t I = 0; I < ConstraintDefs.GetCount(); ++I) {
        const auto& Constraint = static_cast<const TVDBConstraintDef&>(ConstraintDefs.GetDef(I));
        const uint8_t Kind = Constraint.ConstraintKind;
        // Key constraints concern an index rather than a single field's setting, and no member of
        // the extended field definition could hold them.
        if (Kind == ConstraintPrimaryKey || Kind == ConstraintUnique) continue;
        // Must come before the lookups and the cast below: past this point the kind is NOT NULL or
        // CHECK, which is what makes the cast to TVDBConstraintDefCheck valid.
        if (Kind != ConstraintNotNull && Kind != ConstraintCheck) {
            throw EVDBException(VDBError::ConstraintKindNotImplemented, "Not implemented yet");
        }
        // The way from constraint to definition has several steps: object ID to position in the
        // table, position to visible field, and field name to extended definition. With object IDs
        // 10, 11, 12 in the table, target 11 gives position 1, and then the visible field whose
        // FieldNo is 1.
        const int32_t TableFieldNo = TableFieldDefs.IndexOfObjectID(Constraint.TargetObjectID);
        if (TableFieldNo < 0) {
            // A target that the table itself lacks is an error, with a code that depends on the
            // kind of constraint.
            throw EVDBException::CreateFmt(Kind == ConstraintNotNull ? VDBError::NotNullFieldMissing
                                                                     : VDBError::CheckFieldMissing,
                                           "Field #%d not found", Constraint.TargetObjectID);
        }
        const TVDBFieldDef* Shown = VisibleFieldOf(FieldDefs, TableFieldNo);
        // A target that the table has but the cursor does not show is no error; its constraint is
        // simply left out.
        if (Shown == nullptr) continue;
        TVDBAdvFieldDef* Adv = AdvFieldDefs.FindByName(Shown->Name);
        if (Adv == nullptr) continue;
        if (Kind == ConstraintNotNull) {
            Adv->Required = true;
        } else {
            const auto& Check = static_cast<const TVDBConstraintDefCheck&>(Constraint);
            // Both bounds are written each time, so if two checks name the same field, the later
            // one replaces the earlier one entirely.
            Adv->MinValue.Assign(Check.MinValue, true);
            Adv->MaxValue.Assign(Check.MaxValue, true);
        }
    }
}

// Fields are first added as not required, then the NOT NULL constraints mark theirs. Unlike the
// conversion to extended definitions, this one passes over other constraint kinds and unresolved
// targets without an exception.
void EngineFieldDefsToFieldDefs(const TVDBFieldDefs& FieldDefs,
                                const TVDBConstraintDefs& ConstraintDefs,
                                TFieldDefs& PlatformFieldDefs) {
    PlatformFieldDefs.Clear();
    PlatformFieldDefs.Reserve(FieldDefs.GetCount());
    // A result of thousands of fields: each name is checked and found once.
    TSameTextIndex Names;
    Names.Reserve(static_cast<size_t>(FieldDefs.GetCount()));
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        const TFieldType Type = AdvancedTypeToDataSetFieldType(Def.AdvancedType);
        // A size is passed on only for types that take one: a string of 30 keeps 30, while a memo
        // or a GUID gets 0.
        const bool Sized = Type != ftGuid && IsSizedAdvancedType(Def.AdvancedType);
        // Names is handed to every Add so that it learns each field's position, which the loop
        // below looks up with Find. Adding a field without it would make that field impossible to
        // find there.
        PlatformFieldDefs.Add(Names, Def.Name, Type, Sized ? Def.Size : 0, false);
    }
    for (int32_t I = 0; I < ConstraintDefs.GetCount(); ++I) {
        const auto& Constraint = static_cast<const TVDBConstraintDef&>(ConstraintDefs.GetDef(I));
        if (Constraint.ConstraintKind != ConstraintNotNull) continue;
        const TVDBFieldDef* Def = FieldDefs.GetFieldDefByObjectID(Constraint.TargetObjectID);
        if (Def == nullptr) continue;
        const int32_t At = Names.Find(Def->Name);
        if (At < 0) continue;
        TFieldDef& Platform = PlatformFieldDefs[At];
        // The engine supplies the value of an AUTOINC field, so the framework must not demand one
        // from the user, even though the NOT NULL constraint exists.
        if (Platform.DataType != ftAutoInc) Platform.Required = true;
    }
}

// MaxIndexedSizes stays empty and Temporary false, as the framework has neither. An empty size
// list later gives every column DefaultMaxIndexedSize.
void IndexDefsToAdvIndexDefs(const TIndexDefs& IndexDefs, TVDBAdvIndexDefs& AdvIndexDefs) {
    AdvIndexDefs.Clear();
    for (int I = 0; I < IndexDefs.Count(); ++I) {
        TVDBAdvIndexDef& Adv = AdvIndexDefs.AddIndexDef();
        Adv.Name = IndexDefs[I].Name;
        Adv.Fields = IndexDefs[I].Fields;
        Adv.DescFields = IndexDefs[I].DescFields;
        Adv.CaseInsFields = IndexDefs[I].CaseInsFields;
        Adv.Options = IndexDefs[I].Options;
    }
}

// The maximum indexed sizes and the temporary flag are dropped, so going back through
// IndexDefsToAdvIndexDefs yields default sizes.
void AdvIndexDefsToIndexDefs(const TVDBAdvIndexDefs& AdvIndexDefs, TIndexDefs& IndexDefs) {
    IndexDefs.Clear();
    for (int32_t I = 0; I < AdvIndexDefs.GetCount(); ++I) {
        const TVDBAdvIndexDef& Adv = AdvIndexDefs.GetItem(I);
        TIndexDef& Def = IndexDefs.Add(Adv.Name, Adv.Fields, Adv.Options);
        Def.DescFields = Adv.DescFields;
        Def.CaseInsFields = Adv.CaseInsFields;
    }
}

void AdvIndexDefsToEngineIndexDefs(const TVDBAdvIndexDefs& AdvIndexDefs,
                                   TVDBIndexDefs& EngineIndexDefs, const TFieldDefs& FieldDefs) {
    EngineIndexDefs.Clear();
    for (int32_t I = 0; I < AdvIndexDefs.GetCount(); ++I) {
        // The engine definition is added before it is built. If the build throws, that unfinished
        // definition remains at the end of the list.
        AdvIndexDefToEngineIndexDef(AdvIndexDefs.GetItem(I), EngineIndexDefs.Add(), FieldDefs);
    }
}

void AdvIndexDefToEngineIndexDef(const TVDBAdvIndexDef& Adv, TVDBIndexDef& IndexDef,
                                 const TFieldDefs& FieldDefs) {
    BuildEngineIndexDef(IndexDef, Adv.Name, Adv.Fields, Adv.Options, Adv.Temporary, Adv.DescFields,
                        Adv.CaseInsFields, Adv.MaxIndexedSizes, FieldDefs);
}

void EngineIndexDefsToAdvIndexDefs(const TVDBIndexDefs& EngineIndexDefs,
                                   TVDBAdvIndexDefs& AdvIndexDefs) {
    AdvIndexDefs.Clear();
    for (int32_t I = 0; I < EngineIndexDefs.GetCount(); ++I) {
        EngineIndexDefToAdvIndexDef(EngineIndexDefs.GetIndexDef(I), AdvIndexDefs.AddIndexDef());
    }
}

// Turns columns into parallel texts. Column A with size 30 and a descending column B with size 20
// give Fields "A;B", DescFields "B" and MaxIndexedSizes "30;20". Sizes has an entry for every
// column because it is matched by position, while the other two lists are matched by name.
void EngineIndexDefToAdvIndexDef(const TVDBIndexDef& IndexDef, TVDBAdvIndexDef& Adv) {
    std::vector<std::string> Fields, Desc, CaseIns, Sizes;
    for (const TVDBIndexColumn& Column : IndexDef.Columns) {
        Fields.push_back(Column.FieldName);
        if (Column.Descending) Desc.push_back(Column.FieldName);
        if (Column.CaseInsensitive) CaseIns.push_back(Column.FieldName);
        Sizes.push_back(std::to_string(Column.MaxIndexedSize));
    }
    Adv.Fields = JoinNames(Fields);
    Adv.DescFields = JoinNames(Desc);
    Adv.CaseInsFields = JoinNames(CaseIns);
    Adv.MaxIndexedSizes = JoinNames(Sizes);
    // Descending order and case-insensitivity are reported per column in the lists above, never as
    // options. An index built with ixDescending therefore comes back with all its columns in
    // DescFields instead.
    Adv.Options = (IndexDef.Unique ? ixUnique : 0u) | (IndexDef.Primary ? ixPrimary : 0u);
    Adv.Name = IndexDef.Name;
    Adv.Temporary = IndexDef.Temporary;
}

// The name and field checks come before the first write, so those failures leave IndexDef
// untouched. A missing field or a bad size is found in the loop, when IndexDef has already been
// partly overwritten.
void BuildEngineIndexDef(TVDBIndexDef& IndexDef, const std::string& Name,
                         const std::string& FieldNames, TIndexOptions Options, bool Temporary,
                         const std::string& DescFields, const std::string& CaseInsFields,
                         const std::string& MaxIndexedSizes, const TFieldDefs& FieldDefs) {
    if (Name.empty()) {
        throw EVDBException::CreateFmt(VDBError::IndexNameInvalid, "Invalid index name '%s'", "");
    }
    if (FieldNames.empty()) {
        throw EVDBException::CreateFmt(VDBError::IndexNoFields, "Cannot find index field '%s'", "");
    }
    IndexDef.Name = Name;
    IndexDef.IndexKind = 0;
    IndexDef.Unique = (Options & ixUnique) != 0;
    IndexDef.Primary = (Options & ixPrimary) != 0;
    IndexDef.Temporary = Temporary;
    // SplitIndexFieldList rewrites its text in place, so it works on copies and the caller's
    // strings keep their commas.
    std::string FieldText = FieldNames, DescText = DescFields, CaseText = CaseInsFields,
                SizeText = MaxIndexedSizes;
    std::vector<std::string> Fields, Desc, CaseIns, Sizes;
    SplitIndexFieldList(&Fields, FieldText);
    SplitIndexFieldList(&Desc, DescText);
    SplitIndexFieldList(&CaseIns, CaseText);
    SplitIndexFieldList(&Sizes, SizeText);
    // The columns must exist before the loop fetches them with GetColumn.
    IndexDef.SetColumnCount(static_cast<int32_t>(Fields.size()));
    for (size_t I = 0; I < Fields.size(); ++I) {
        if (FieldDefs.IndexOf(Fields[I]) < 0) {
            throw EVDBException::CreateFmt(VDBError::IndexFieldMissing,
                                           "Cannot find index field '%s'", Fields[I]);
        }
        TVDBIndexColumn& Column = IndexDef.GetColumn(static_cast<int32_t>(I));
        Column.FieldName = Fields[I];
        // A column is descending if it is listed or if the option covers the whole index. The list
        // is compared ignoring case, so "b" applies to column B.
        Column.Descending = ContainsName(Desc, Fields[I]) || (Options & ixDescending) != 0;
        Column.CaseInsensitive =
            ContainsName(CaseIns, Fields[I]) || (Options & ixCaseInsensitive) != 0;
        // Sizes belong to columns by position, and a missing or empty entry means the default:
        // fields "A,B" with sizes "30" give 30 for A and 20 for B.
        Column.MaxIndexedSize =
            I < Sizes.size() && !Sizes[I].empty() ? IndexedSizeOf(Sizes[I]) : DefaultMaxIndexedSize;
    }
}

void SplitIndexFieldList(std::vector<std::string>* List, std::string& Text) {
    std::replace(Text.begin(), Text.end(), ',', ';');
    // Null is allowed for callers that only want the separators of Text unified, which has already
    // happened above.
    if (List == nullptr) return;
    *List = SplitFieldNames(Text);
}

bool FieldDefExists(const TFieldDefs& FieldDefs, const std::string& Name) {
    return FieldDefs.IndexOf(Name) >= 0;
}

uint8_t NormalizeCompressionAlgorithm(uint8_t Algorithm) {
    return Algorithm >= 1 && Algorithm <= 3 ? Algorithm : 0;
}
