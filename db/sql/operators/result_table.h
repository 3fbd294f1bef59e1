// Making and removing the stored table behind an operator's result table.
//
// A result table is defined by the extended field and index definitions of
// its component (AdvFieldDefs, AdvIndexDefs); these helpers create it in,
// and delete it from, the component's database through a local cursor on
// the database's session.
#pragma once

class TVDBTable;

// Creates Table's stored table (TableName in its database) from its
// extended definitions; the component stays closed.
void CreateStoredTable(TVDBTable& Table);
// Opens the temporary Table over a new stored table made from its extended
// definitions by the opening itself.
void OpenNewStoredTable(TVDBTable& Table);
// Deletes Table's stored table; the component must be closed.
void DeleteStoredTable(TVDBTable& Table);
