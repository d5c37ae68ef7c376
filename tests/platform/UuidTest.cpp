/*
 * Checks that a new UUID is hyphenated upper-case hex with version digit 4, and that two calls in
 * a row differ.
 */
#include "platform/Uuid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velto;

TEST(Uuid, CanonicalUpperCaseAndFresh)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    const QString a = Uuid::create();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, Uuid::create());
}
