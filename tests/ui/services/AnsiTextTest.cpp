#include <gtest/gtest.h>

#include <QLabel>

#include "ui/services/AnsiText.h"

namespace {

TEST(AnsiText, ConvertsAtTheScreenEdge) {
    QLabel label(AnsiToQ("Caf\xE9 \x80" "5"));
    EXPECT_EQ(label.text(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC" "5"));
    EXPECT_EQ(QToAnsi(label.text()), "Caf\xE9 \x80" "5");
}

} // namespace
