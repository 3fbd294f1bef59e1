// The SQL helpers a query component answers the provider interface with: the
// table an SQL statement works on, and the index its ORDER BY describes.
#pragma once

#include <string>

#include "platform/dataset/field_defs.h"

class TDataSet;

// The one table of a SELECT ... FROM, INSERT INTO, UPDATE or DELETE FROM
// statement; empty when the statement names several tables (a comma or a
// JOIN after the first), none, or is something else.
std::string GetTableNameFromSQL(const std::string& Sql);

// The fields of the statement's ORDER BY as an index definition: Fields in
// order, DescFields those sorted DESC (Options ixDescending when all are).
// Column numbers ("ORDER BY 2") name the dataset's field at that position;
// without a dataset, or out of range, they are left out. No ORDER BY: empty Fields.
TIndexDef GetIndexForOrderBy(const std::string& Sql, TDataSet* DataSet);
