// The framework's SQL parameters handed to the statement processor.
#pragma once

class TParams;
class TVDBSQLParams;

// Dest becomes one engine parameter per parameter of Source, in order and
// by name. A parameter of known type takes the engine type of its field type
// (30289 "Unknown DataType: '%s'" when the engine has none) and its value;
// a null one stays null of that type; one of unknown type stays an untyped
// null. Time values go in as times, BLOB and graphic values as their raw
// bytes.
void AssignSQLParams(const TParams& Source, TVDBSQLParams& Dest);
