// Holds one of a dataset's use flags for a scope, and with it the dataset's
// database; the flag is given back on every way out.
#pragma once

#include "db/components/datasets/vdb_dataset.h"
#include "db/foundation/errors/engine_log.h"

class TVDBUseFlagScope {
public:
    TVDBUseFlagScope(TVDBDataSet& DataSet, int Flag) : DataSet(DataSet), Flag(Flag) {
        DataSet.SetDBFlag(Flag, true);
    }
    ~TVDBUseFlagScope() {
        LogIfRaises([this] { DataSet.SetDBFlag(Flag, false); });
    }
    TVDBUseFlagScope(const TVDBUseFlagScope&) = delete;
    TVDBUseFlagScope& operator=(const TVDBUseFlagScope&) = delete;

private:
    TVDBDataSet& DataSet;
    int Flag;
};
