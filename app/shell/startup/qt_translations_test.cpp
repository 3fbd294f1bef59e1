// The toolkit's own texts follow the interface language.
#include "app/shell/startup/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// Checks that a button text looked up through QCoreApplication follows each switch from German to
// Italian to English. Cancel() translates afresh on every call, so it shows whichever translator
// is installed at that moment.
QString Cancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

TEST(QtTranslations, TheToolkitsButtonsSwitchWithTheLanguage) {
    EXPECT_EQ(QtLanguageOf("DE"), "de");
    EXPECT_EQ(QtLanguageOf("SP"), "es");
    EXPECT_EQ(QtLanguageOf("XX"), "en");
    // German serves as the probe: without its file the texts below could not match, so the test is
    // skipped.
    if (!InstallQtTranslations("DE"))
        GTEST_SKIP() << "the toolkit's translations are not installed";
    EXPECT_EQ(Cancel(), QStringLiteral("Abbrechen"));
    ASSERT_TRUE(InstallQtTranslations("IT"));
    EXPECT_EQ(Cancel(), QStringLiteral("Annulla"));
    EXPECT_TRUE(InstallQtTranslations("EN"));
    EXPECT_EQ(Cancel(), QStringLiteral("Cancel"));
}

}  // namespace
