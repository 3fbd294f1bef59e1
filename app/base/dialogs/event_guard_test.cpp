// The event guard: an exception becomes one box with the program's text for
// it; the silent end of an operation (EAbort) shows none.
#include "app/base/dialogs/event_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/base/testing/message_box_recorder.h"
#include "platform/dataset/database_error.h"

namespace {

TEST(EventGuard, AnErrorBecomesOneBoxInTheProgramsWordsAndAnAbortNone) {
    TMessageBoxRecorder boxes;
    EXPECT_FALSE(RunGuarded([] { throw EAbort(); }));
    EXPECT_TRUE(boxes.Boxes.empty());

    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("engine text"); }));
    SetErrorBoxText([](const std::exception& E) { return std::string("Satz\r") + E.what(); });
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("engine text"); }));
    SetErrorBoxText(nullptr);
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[0].Message, "engine text");
    EXPECT_EQ(boxes.Boxes[1].Message, "Satz\rengine text");
    EXPECT_TRUE(RunGuarded([] {}));
    EXPECT_EQ(boxes.Boxes.size(), 2u);
}

// A value a field refused is said in the interface language with the
// caption the user sees, never with the field's English message.
TEST(EventGuard, AFieldsRefusalIsSaidInTheInterfaceLanguageByItsCaption) {
    TMessageBoxRecorder boxes;
    auto Refuse = [] {
        throw EFieldValueError("TableMain: 'abcd' is not a valid value for field 'gebbaujahr'",
                               "Baujahr", "abcd");
    };
    SetErrorBoxText([](const std::exception& E) { return std::string("Satz\r") + E.what(); });
    EXPECT_FALSE(RunGuarded(Refuse));
    SetGuardMessageLookup([](const TLangMessage& M) {
        return std::string(M.Key) == "@KeinWert" ? "%1: '%2' no es un valor v\xE1lido." : "";
    });
    EXPECT_FALSE(RunGuarded(Refuse));
    SetGuardMessageLookup(nullptr);
    SetErrorBoxText(nullptr);
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[0].Message, "Baujahr: 'abcd' ist kein g\xFCltiger Wert f\xFCr dieses Feld.");
    EXPECT_EQ(boxes.Boxes[1].Message, "Baujahr: 'abcd' no es un valor v\xE1lido.");
}

}  // namespace
