// The constraint manager: binding constraints to fields and indexes, names,
// and the checks made before a record is stored.
#include "db/storage/table/constraint_manager.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/table_data.h"
#include "db/storage/table/table_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

// The generator is seeded once, on the first call, and advances with each later one. Both ends of
// the range are included, so the suffix has one to five digits; GenerateNames cuts its text by
// that length to make room.
uint32_t RandomNameSuffix() {
    static std::minstd_rand Generator{std::random_device{}()};
    return std::uniform_int_distribution<uint32_t>(0, 65534)(Generator);
}

// Byte and text values are compared up to a terminator, which neither a
// full field nor a bound (read from a file, or of a byte type) need have:
// compare copies that end in zeros, wide enough for any fixed-size type.
std::vector<unsigned char> TerminatedCopy(const unsigned char* Data, int32_t Size) {
    // The zeros follow the data even when the size is 0 or negative, so the result is never empty
    // and a comparison running to a terminator ends inside the copy.
    constexpr size_t Padding = 16;
    std::vector<unsigned char> Copy(static_cast<size_t>(Size > 0 ? Size : 0) + Padding, 0);
    // A negative size would turn into a huge size_t, so such sizes copy nothing; the source
    // pointer is then not read at all.
    if (Size > 0) std::memcpy(Copy.data(), Data, static_cast<size_t>(Size));
    return Copy;
}

// A bound as the violation message shows it. A byte value has no text
// conversion: its bytes up to the first zero stand for it, so the message
// never turns the violation into a conversion error.
std::string BoundText(const TVDBVariant& Bound) {
    // Only the database's own exception leads to the fallback; any other, such as a failed
    // allocation, passes on to the caller.
    try {
        return Bound.GetAsString();
    } catch (const EVDBException&) {
        const auto* Data = static_cast<const char*>(Bound.GetDataPointer());
        // The length is limited by the data size because a byte value may hold no zero: the four
        // bytes "bbbb" give the text bbbb.
        return std::string(Data, AnsiTextLength(Data, static_cast<size_t>(Bound.GetDataSize())));
    }
}

// Each kind of constraint passes its own code, so the error tells which check met an object ID
// that is not among the table's fields. Since this never returns, the callers may use the field
// number straight after their test.
[[noreturn]] void RaiseFieldNumberMissing(int32_t Code, int32_t ObjectID) {
    throw EVDBException::CreateFmt(Code, VDBMsg::FieldNumberNotFound, ObjectID);
}

}  // namespace

// The exception is returned, not thrown, so that CheckConstraints can hold it and decide by
// RaiseOnViolation whether to throw it or answer false.
EVDBException KeyDuplicateViolation(bool Primary, const std::string& ConstraintName) {
    return Primary ? EVDBException::CreateFmt(VDBError::PrimaryKeyDuplicate,
                                              "Primary Key constraint '%s' violated. Duplicate found.",
                                              ConstraintName)
                   : EVDBException::CreateFmt(VDBError::UniqueDuplicate,
                                              "Constraint unique '%s' violated. Duplicate found.",
                                              ConstraintName);
}

// The list owns the new constraint; the returned pointer only refers to it. The constraint's own
// object ID, its table and the field IDs of its columns are not set here: AddKeyConstraint fetches
// the object ID and has the columns resolved.
TVDBConstraintDefUnique* IndexDefToKeyConstraint(const TVDBIndexDef& IndexDef,
                                                 TVDBConstraintDefs& Defs) {
    TVDBConstraintDefUnique* Constraint = nullptr;
    std::string Name;
    // Primary is tested first, so an index with both flags set gives one primary-key constraint
    // and no unique one.
    if (IndexDef.Primary) {
        Constraint = &Defs.AddPrimaryKey();
        Name = "C_PK";
    } else if (IndexDef.Unique) {
        Constraint = &Defs.AddUnique();
        Name = "C_Unique";
    } else {
        return nullptr;
    }
    for (const TVDBIndexColumn& Column : IndexDef.Columns) {
        // The columns are joined in index order: a primary index over A and B gives "C_PK$A$B".
        Name += "$" + Column.FieldName;
        // The 0 holds the place of the field's object ID until ResolveConstraint looks the name
        // up.
        Constraint->KeyColumns.push_back({Column.FieldName, 0});
    }
    Constraint->Name = Name.substr(0, 255);
    Constraint->TargetName = IndexDef.Name;
    Constraint->TargetObjectID = IndexDef.ObjectID;
    return Constraint;
}

// Names are the source and IDs are derived from them, so both the fields and the index must
// already be in the table's lists. IDs are written as they are found: when a later column is
// missing, the exception leaves the earlier ones set.
void TVDBBaseConstraintManager::ResolveConstraint(TVDBConstraintDef& Constraint) {
    const TVDBFieldDefs& Fields = TableData->FieldManager->FieldDefs;
    switch (Constraint.ConstraintKind) {
        case ConstraintPrimaryKey:
        case ConstraintUnique: {
            // Primary-key and unique constraints resolve in the same way; the flag only picks the
            // error code.
            const bool Primary = Constraint.ConstraintKind == ConstraintPrimaryKey;
            const TVDBIndexDef* Index =
                TableData->IndexManager->IndexDefs.GetIndexDefByName(Constraint.TargetName);
            if (Index == nullptr) {
                throw EVDBException::CreateFmt(
                    Primary ? VDBError::PrimaryIndexNotFound : VDBError::UniqueIndexNotFound,
                    "Index '%s' not found", Constraint.TargetName);
            }
            Constraint.TargetObjectID = Index->ObjectID;
            // The cast relies on the kind agreeing with the class: kinds 0 and 2 are created only
            // by TVDBConstraintDefUnique and the class derived from it.
            for (TVDBConstraintKeyColumn& Column :
                 static_cast<TVDBConstraintDefUnique&>(Constraint).KeyColumns) {
                const TVDBFieldDef* Field = Fields.GetFieldDefByName(Column.FieldName);
                if (Field == nullptr) {
                    throw EVDBException::CreateFmt(
                        Primary ? VDBError::PrimaryFieldNotFound : VDBError::UniqueFieldNotFound,
                        VDBMsg::FieldNotFound, Column.FieldName);
                }
                Column.FieldObjectID = Field->ObjectID;
            }
            return;
        }
        case ConstraintNotNull:
        case ConstraintCheck: {
            const TVDBFieldDef* Field = Fields.GetFieldDefByName(Constraint.TargetName);
            if (Field == nullptr) {
                throw EVDBException::CreateFmt(VDBError::ConstraintFieldNotFound,
                                               VDBMsg::FieldNotFound, Constraint.TargetName);
            }
            Constraint.TargetObjectID = Field->ObjectID;
            return;
        }
        default:
            throw EVDBException(VDBError::ResolveUnknownConstraint, VDBMsg::NotImplementedYet);
    }
}

// The first constraint that cannot be resolved ends the loop with its exception; those before it
// keep their new IDs.
void TVDBBaseConstraintManager::ResolveConstraints() {
    for (int32_t I = 0; I < ConstraintDefs.GetCount(); ++I) {
        ResolveConstraint(ConstraintDefs.GetConstraintDef(I));
    }
}

// TableName and TargetName must be filled in beforehand, as they become part of the name. Each
// name is stored before the next constraint is handled, so constraints named in the same run also
// avoid each other.
void TVDBBaseConstraintManager::GenerateNames() {
    for (int32_t I = 0; I < ConstraintDefs.GetCount(); ++I) {
        TVDBConstraintDef& Def = ConstraintDefs.GetConstraintDef(I);
        // Names already given are kept, which makes a repeated call harmless to them.
        if (!Def.Name.empty()) continue;
        std::string Kind;
        if (Def.ConstraintKind == ConstraintNotNull) {
            Kind = "C_NotNull";
        } else if (Def.ConstraintKind == ConstraintCheck) {
            Kind = "C_Check";
        } else {
            // An unnamed key constraint ends here too, since its name is expected to come from its
            // index.
            throw EVDBException(VDBError::GenerateNameUnknownConstraint, VDBMsg::NotImplementedYet);
        }
        const std::string Generated = "$" + Kind + "$" + Def.TableName + "$" + Def.TargetName;
        std::string Name = Generated.substr(0, 255);
        // The search covers the whole list, including this constraint, but its own name is still
        // empty and cannot match.
        while (ConstraintDefs.IndexOfName(Name) >= 0) {
            // The number must survive the cut, or a long generated name
            // would be tried again and again unchanged.
            const std::string Suffix = std::to_string(RandomNameSuffix());
            // Each try starts again from the generated text, so numbers do not pile up. With the
            // suffix "40213", 250 characters of the text remain and the name has at most 255.
            Name = Generated.substr(0, 255 - Suffix.size()) + Suffix;
        }
        Def.Name = Name;
    }
}

void TVDBBaseConstraintManager::AddKeyConstraint(const TVDBIndexDef& IndexDef) {
    TVDBConstraintDefUnique* Constraint = IndexDefToKeyConstraint(IndexDef, ConstraintDefs);
    // An index that is neither primary nor unique has added nothing. Leaving before the guard is
    // set matters, because the guard deletes the last constraint, which would be an unrelated one.
    if (Constraint == nullptr) return;
    // The new constraint was appended, so it is the last. If fetching the ID or resolving the
    // names throws, it is removed and the list is as before.
    TScopeFail Forget([this] { ConstraintDefs.Delete(ConstraintDefs.GetCount() - 1); });
    Constraint->ObjectID = TableData->DatabaseData->GetNextObjectID();
    ResolveConstraint(*Constraint);
}

void TVDBBaseConstraintManager::DeleteKeyConstraint(int32_t IndexObjectID) {
    for (int32_t I = 0; I < ConstraintDefs.GetCount(); ++I) {
        const TVDBConstraintDef& Def = ConstraintDefs.GetConstraintDef(I);
        // The kind is tested as well as the ID because not-null and check constraints keep a
        // field's object ID in the same member.
        if ((Def.ConstraintKind == ConstraintPrimaryKey ||
             Def.ConstraintKind == ConstraintUnique) &&
            Def.TargetObjectID == IndexObjectID) {
            // Deleting ends the use of Def and shifts the later positions, so the loop stops here.
            // An index without a constraint leaves the list unchanged.
            ConstraintDefs.Delete(I);
            return;
        }
    }
}

// Constraints run in list order and the first violation ends the check, so the order decides which
// error is reported. RaiseOnViolation governs violations only: a missing field or an unknown kind
// throws in either case. The IDs must have been resolved before.
bool TVDBBaseConstraintManager::CheckConstraints(int32_t SessionID, const void* RecordBuffer,
                                                 const void* OldRecordBuffer, bool IsInsert,
                                                 const TVDBRecordID&, bool RaiseOnViolation) {
    const TVDBFieldDefs& Fields = TableData->FieldManager->FieldDefs;
    const auto* Bytes = static_cast<const unsigned char*>(RecordBuffer);
    for (int32_t I = 0; I < ConstraintDefs.GetCount(); ++I) {
        const TVDBConstraintDef& Def = ConstraintDefs.GetConstraintDef(I);
        std::unique_ptr<EVDBException> Violation;
        switch (Def.ConstraintKind) {
            case ConstraintPrimaryKey:
            case ConstraintUnique: {
                const bool Primary = Def.ConstraintKind == ConstraintPrimaryKey;
                if (Primary) {
                    std::string Names;
                    // Only a key whose columns are all Null is refused here: (Null, 1) goes on to
                    // the duplicate search. A primary key without columns keeps the starting value
                    // and counts as violated.
                    bool AllNull = true;
                    for (const TVDBConstraintKeyColumn& Column :
                         static_cast<const TVDBConstraintDefUnique&>(Def).KeyColumns) {
                        const int32_t FieldNo = Fields.IndexOfObjectID(Column.FieldObjectID);
                        if (FieldNo < 0) {
                            RaiseFieldNumberMissing(VDBError::CheckPrimaryFieldMissing,
                                                    Column.FieldObjectID);
                        }
                        Names += (Names.empty() ? "" : ",") + Fields.GetDef(FieldNo).Name;
                        AllNull = AllNull && IsFieldNull(RecordBuffer, FieldNo);
                    }
                    if (AllNull) {
                        Violation = std::make_unique<EVDBException>(EVDBException::CreateFmt(
                            VDBError::PrimaryKeyNull,
                            "Constraint '%s' violated. Value in field '%s' cannot be null",
                            Def.Name, Names));
                        // This leaves the switch, so no duplicate search is made for an all-Null
                        // key.
                        break;
                    }
                }
                // A unique constraint comes here without any Null test; what counts as a repeated
                // key is left to the table.
                if (TableData->IsDuplicateKey(SessionID, Def.TargetObjectID, RecordBuffer,
                                              OldRecordBuffer, IsInsert)) {
                    Violation =
                        std::make_unique<EVDBException>(KeyDuplicateViolation(Primary, Def.Name));
                }
                break;
            }
            case ConstraintNotNull: {
                const int32_t FieldNo = Fields.IndexOfObjectID(Def.TargetObjectID);
                if (FieldNo < 0) {
                    RaiseFieldNumberMissing(VDBError::CheckNotNullFieldMissing, Def.TargetObjectID);
                }
                if (IsFieldNull(RecordBuffer, FieldNo)) {
                    Violation = std::make_unique<EVDBException>(EVDBException::CreateFmt(
                        VDBError::NotNullViolated,
                        "Constraint '%s' violated. Value in field '%s' cannot be null", Def.Name,
                        Fields.GetDef(FieldNo).Name));
                }
                break;
            }
            case ConstraintCheck: {
                const int32_t FieldNo = Fields.IndexOfObjectID(Def.TargetObjectID);
                if (FieldNo < 0) {
                    RaiseFieldNumberMissing(VDBError::CheckCheckFieldMissing, Def.TargetObjectID);
                }
                // Null satisfies a check constraint; only a not-null constraint or an all-Null
                // primary key refuses it.
                if (IsFieldNull(RecordBuffer, FieldNo)) break;
                const TVDBFieldDef& Field = Fields.GetFieldDef(FieldNo);
                const auto& Check = static_cast<const TVDBConstraintDefCheck&>(Def);
                const std::vector<unsigned char> Value =
                    TerminatedCopy(Bytes + Field.BufferOffset, Field.BufferSize);
                // The bound is the first operand, so CompareGreater means that the bound is
                // greater than the field's value. Both types are passed because a bound may have
                // another type than the field, such as a large integer against an integer.
                auto Compare = [&](const TVDBVariant& Bound) {
                    const std::vector<unsigned char> BoundValue =
                        TerminatedCopy(static_cast<const unsigned char*>(Bound.GetDataPointer()),
                                       Bound.GetDataSize());
                    return CompareValueBuffers(BoundValue.data(), Value.data(), Bound.GetDataType(),
                                               Field.BaseType, false, false, -1, false);
                };
                // Both bounds are inclusive. With 10 and 20, the value 9 fails as 10 is greater,
                // 21 fails as 20 is less, and 10 itself passes. A Null bound is skipped.
                if (!Check.MinValue.IsNull() && Compare(Check.MinValue) == CompareGreater) {
                    Violation = std::make_unique<EVDBException>(EVDBException::CreateFmt(
                        VDBError::CheckBelowMinimum,
                        "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                        Def.Name, Field.Name, BoundText(Check.MinValue)));
                } else if (!Check.MaxValue.IsNull() && Compare(Check.MaxValue) == CompareLess) {
                    Violation = std::make_unique<EVDBException>(EVDBException::CreateFmt(
                        VDBError::CheckAboveMaximum,
                        "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                        Def.Name, Field.Name, BoundText(Check.MaxValue)));
                }
                break;
            }
            default:
                throw EVDBException(VDBError::CheckUnknownConstraint, VDBMsg::NotImplementedYet);
        }
        if (Violation) {
            // Throwing copies the exception, so it outlives the pointer that held it.
            if (RaiseOnViolation) throw *Violation;
            return false;
        }
    }
    return true;
}
