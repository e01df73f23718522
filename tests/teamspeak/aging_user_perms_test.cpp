/*
 * Checks the text made from a server and a channel privilege set, including its exact spacing and
 * the inputs that yield no text.
 */
#include "teamspeak/clients/ts2/user_perms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Murmurel::test {

namespace {

// One input pair of bit sets and the exact suffix expected for it.
struct PermsCase {
  int32_t server;
  int32_t channel;
  const char16_t* suffix;
};

class FormatUserPerms : public testing::TestWithParam<PermsCase> {};

TEST_P(FormatUserPerms, WritesTheTokensWithTheirSpacing) {
  const PermsCase& c = GetParam();
  EXPECT_EQ(Murmurel::formatUserPerms(c.server, c.channel), std::u16string(c.suffix));
}

// For 0x0B with 0x06, server bits 0x08, 0x02 and 0x01 give R, SA and SSA, and channel bit 0x04
// gives AO, which displaces the O of 0x02. SSA brings its own space even when it stands first,
// hence "( SSA)". A server set of 0 gives no text whatever the channel set holds.
INSTANTIATE_TEST_SUITE_P(Examples, FormatUserPerms,
                         testing::Values(PermsCase{0x08, 0x01, u"(R CA)"},
                                         PermsCase{0x10, 0, u"(U)"},
                                         PermsCase{0x0B, 0x06, u"(R SA SSA AO)"},
                                         PermsCase{0x18, 0x1F, u"(U R CA AO AV)"},
                                         PermsCase{0x01, 0, u"( SSA)"}, PermsCase{0, 0, u""},
                                         PermsCase{0, 0x1F, u""}));

// A positive server set without a known bit still gets its brackets, as 0x20 shows, whereas a
// negative one yields an empty string.
INSTANTIATE_TEST_SUITE_P(MoreCases, FormatUserPerms,
                         testing::Values(
                             // Every server token at once; U takes no space, SSA always one.
                             PermsCase{0x1F, 0, u"(U R C SA SSA)"}, PermsCase{0x11, 0, u"(U SSA)"},
                             PermsCase{0x02, 0, u"(SA)"}, PermsCase{0x06, 0, u"(C SA)"},
                             // Operator and voice are dropped in favour of their "auto" forms.
                             PermsCase{0x08, 0x02, u"(R O)"}, PermsCase{0x08, 0x08, u"(R V)"},
                             PermsCase{0x08, 0x18, u"(R AV)"},
                             // Unknown bits show nothing; negative sets show nothing.
                             PermsCase{0x20, 0, u"()"}, PermsCase{0x08, -1, u"(R)"},
                             PermsCase{-1, 0x01, u""}, PermsCase{INT32_MIN, 0x1F, u""}));

}  // namespace

}  // namespace Murmurel::test
