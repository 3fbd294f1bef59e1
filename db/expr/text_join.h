// Texts joined one after another into a value, in time linear in their
// length.
//
// Adding each part to the value (TVDBVariant::Add) reads the value's whole
// text out and writes it back longer at every step: a chain of n parts
// costs n^2 / 2 part lengths. The join keeps the text apart while it grows
// and writes it into the value once, leaving the value as the Adds would
// have left it. A step whose outcome is not a plain text growing longer
// (a Null so far, a fixed-width character type, an empty part, a type
// that is no text) is taken by Add itself.
#pragma once

#include <string>

#include "db/foundation/values/vdb_variant.h"

class TVDBTextJoin {
public:
    // Value holds the first part; the join writes into it.
    explicit TVDBTextJoin(TVDBVariant& Value) : Value(Value) {}
    TVDBTextJoin(const TVDBTextJoin&) = delete;
    TVDBTextJoin& operator=(const TVDBTextJoin&) = delete;

    // As Value.Add(Part).
    void Append(const TVDBVariant& Part);
    // Writes the text joined so far into Value; call once after the last part.
    void Finish();

private:
    // The value's text taken out into Narrow or Wide; false where Value is
    // no plain non-empty text.
    bool Start();
    bool Extend(const TVDBVariant& Part);

    TVDBVariant& Value;
    bool Running = false;
    bool Wide = false;
    uint8_t Type = 0;
    std::string Narrow;
    std::u16string Wider;
};
