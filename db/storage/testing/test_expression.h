// A filter expression for storage tests: a predicate over the record
// buffer it is bound to, optionally offering key conditions to the scan
// planner as the query language's comparisons would.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "db/storage/table/expression_interface.h"
#include "db/storage/table/scan_search_condition.h"

class TTestExpression : public TVDBExpression {
public:
    using TPredicate = std::function<bool(const unsigned char* RecordBuffer)>;
    explicit TTestExpression(TPredicate Predicate) : Predicate(std::move(Predicate)) {}

    // Each offered condition is added, removable, when the planner binds.
    void Offer(const TVDBScanSearchCondition& Condition) {
        auto Copy = std::make_unique<TVDBScanSearchCondition>();
        Copy->Assign(Condition);
        Copy->Removable = true;
        Offered.push_back(std::move(Copy));
    }

    bool IsExpression(const std::string&) override { return true; }
    TVDBVariant* GetValue(bool) override { return nullptr; }
    bool GetBooleanValue() override { return Predicate(Buffer); }
    void AssignCursor(TVDBCursor*, TVDBAO*, TVDBCursor*) override {}
    void AssignRecordBuffer(void* RecordBuffer, uint8_t) override {
        Buffer = static_cast<const unsigned char*>(RecordBuffer);
    }
    bool IsEmpty() const override { return false; }
    void FindScanConditions(const TVDBScanIndexCatalog&, TVDBScanSearchConditionArray& Array,
                            int32_t) override {
        for (const auto& Condition : Offered) Array.Add(*Condition);
    }
    // Set, it may extend a key condition by more columns as the query
    // language's comparisons do: writing them into the condition's key.
    std::function<bool(TVDBScanSearchCondition& Condition)> Extend;
    bool ExtendScanCondition(TVDBScanSearchCondition& Condition, const TVDBIndexDef&) override {
        return Extend && Extend(Condition);
    }
    void DetachScanConditionNodes(TVDBScanSearchConditionArray&, int32_t, int32_t) override {}
    // Cleared, the expression reads the record alone and a walk may keep
    // its search from step to step.
    bool OuterRows = true;
    bool ReadsOuterRows() const override { return OuterRows; }
    void AddConditionNode(TVDBExprNode*) override {}

private:
    TPredicate Predicate;
    const unsigned char* Buffer = nullptr;
    std::vector<std::unique_ptr<TVDBScanSearchCondition>> Offered;
};
