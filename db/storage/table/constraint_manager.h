// TVDBBaseConstraintManager: a table's constraint definitions, bound to its
// fields and indexes by name, named, and checked against a record before
// it is stored. Records of temporary tables are not checked.
#pragma once

#include <cstdint>
#include <string>

#include "db/foundation/errors/exception.h"

#include "db/storage/system/table_locks.h"
#include "db/storage/table/constraint_defs.h"
#include "db/storage/table/index_defs.h"

class TVDBStream;
class TVDBTableData;

// A primary index gives a primary-key constraint named "C_PK$field...", a
// unique one a unique constraint "C_Unique$field...", appended to Defs;
// other indexes give none (nil).
TVDBConstraintDefUnique* IndexDefToKeyConstraint(const TVDBIndexDef& IndexDef,
                                                 TVDBConstraintDefs& Defs);

// The violation of a primary-key (Primary) or unique constraint by a
// repeated key.
EVDBException KeyDuplicateViolation(bool Primary, const std::string& ConstraintName);

class TVDBBaseConstraintManager {
public:
    explicit TVDBBaseConstraintManager(TVDBTableData* TableData) : TableData(TableData) {}

    void LoadConstraintDefs(TVDBStream& Stream) { ConstraintDefs.LoadFromStream(Stream); }
    void SaveConstraintDefs(TVDBStream& Stream) const { ConstraintDefs.SaveToStream(Stream); }
    // Target and key column object IDs from the names (letter case ignored).
    void ResolveConstraint(TVDBConstraintDef& Constraint);
    void ResolveConstraints();
    // Names every unnamed not-null and check constraint.
    void GenerateNames();
    void AddKeyConstraint(const TVDBIndexDef& IndexDef);
    void DeleteKeyConstraint(int32_t IndexObjectID);
    // The first violation raises (RaiseOnViolation) or answers false.
    bool CheckConstraints(int32_t SessionID, const void* RecordBuffer, const void* OldRecordBuffer,
                          bool IsInsert, const TVDBRecordID& RecordID, bool RaiseOnViolation);

    TVDBConstraintDefs ConstraintDefs;
    TVDBTableData* TableData;
};
