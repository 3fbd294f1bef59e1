// CopyFieldValue: the value of one dataset field into another, whatever
// their kinds, as table maintenance copies records between tables.
#pragma once

class TField;

// A Null source clears the destination. Byte strings copy as raw bytes,
// BLOB and memo values through their BLOB streams (a stream that starts
// with the 8-byte value header of an older BLOB form loses the header),
// wide strings into and out of BLOB values as their text, large integers as
// 64-bit numbers; everything else by the framework's own conversion, whose
// errors pass through.
void CopyFieldValue(TField& Source, TField& Destination);
