/*
 * Checks which strings isLinkToken takes for a token: 36 characters grouped 8-4-4-4-12, with
 * hexadecimal digits in either case.
 */
#include "stream/LinkToken.h"

#include <gtest/gtest.h>

namespace {

// Several rejected rows also have 36 characters, such as those with a misplaced hyphen, a leading
// space or a trailing line feed, so a check of the length alone would not pass.
TEST(LinkToken, AcceptsOnlyTheCanonicalForm) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
        {"3f2504E0-4F89-41d3-9A0c-0305e82C3301", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"", false},
        {"abc", false},
        {"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}", false},
        {"3F2504E04F8941D39A0C0305E82C3301", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C330", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C33011", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C330G", false},
        {"3F2504E0-4F8941D3-9A0C--0305E82C3301", false},
        {"3F2504E0_4F89_41D3_9A0C_0305E82C3301", false},
        {" 3F2504E0-4F89-41D3-9A0C-0305E82C330", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C330\n", false},
    };
    // EXPECT lets the remaining rows run after a failure.
    for (const auto& example : cases)
        EXPECT_EQ(isLinkToken(QString::fromLatin1(example.text)), example.valid) << example.text;
    // Digits of other scripts are no hexadecimal digits.
    EXPECT_FALSE(isLinkToken(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C330٣")));
}

}  // namespace
