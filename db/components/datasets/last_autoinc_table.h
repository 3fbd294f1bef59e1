// LASTAUTOINC(table [MEMORY], field) in an expression reads a table's last
// auto-increment value. The expressions sit below the components, so they
// reach the table through the service this file installs: a read-only
// table component opened for the one field.
#pragma once

// Puts the table components behind LASTAUTOINC; called with the statement
// processor at start-up. Safe to call again.
void InstallTableLastAutoincService();
