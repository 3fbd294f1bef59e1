// Storing a text in a string column that may be shorter than the text: the
// records windows take texts from other tables, the instrument and files,
// and a text too long for its column is cut to it rather than refused.
#pragma once

#include <string>

class TDataSet;

// Sets field Name of Set's current record to Value, cut to the field's size;
// true when it had to be cut.
bool SetFieldCut(TDataSet& Set, const char* Name, const std::string& Value);
