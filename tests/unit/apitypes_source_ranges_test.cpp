/*
 * Checks how source ranges are turned into canonical public prefixes, first one at a time and then
 * as a list. A single entry is trimmed, parsed, cut to its prefix length and refused if it is
 * malformed, covers the whole address space or touches a reserved block. The list form returns the
 * canonical results in order without repeats, and is limited to 64 of them. Two helpers build the
 * longer refusal messages, so their wording stands in one place.
 */
#include "apitypes/source_ranges.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::apitypes {
namespace {

// Gives the expected refusal for a range that touches a reserved block. The text is the entry as
// typed but without outer spaces, not its canonical form, and reserved is the block that was hit.
std::string notPublic(std::string_view text, std::string_view reserved) {
  return fmt::format("\"{}\" is not a public range ({}) - it never reaches the platform; enter "
                     "the public egress address of your office or VPN",
                     text, reserved);
}

std::string notCIDR(std::string_view text) {
  return fmt::format("\"{}\" is not a CIDR (203.0.113.0/24) or an address", text);
}

TEST(NormalizeSourceRange, CanonicalPrefixes) {
  struct Case {
    std::string input, want;
  };
  // Host bits are cleared and a bare address gets the full length, /32 or /128. An IPv4-mapped
  // IPv6 entry becomes IPv4 and its length drops by 96, so /120 turns into /24. In hexadecimal,
  // cb00:7109 is 203.0.113.9. With /3 the top three bits of 2001 remain, which gives 2000::/3.
  const Case cases[] = {
      {"203.0.113.7", "203.0.113.7/32"},
      {" 203.0.113.7/24\t", "203.0.113.0/24"},
      {"198.51.100.0/24", "198.51.100.0/24"},
      {"::ffff:203.0.113.0/120", "203.0.113.0/24"},
      {"::FFFF:203.0.113.9", "203.0.113.9/32"},
      {"::ffff:cb00:7109/128", "203.0.113.9/32"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0000/32", "2001:db8::/32"},
      {"2001:db8:abcd:12::7/48", "2001:db8:abcd::/48"},
      {"2001:db8::", "2001:db8::/128"},
      // Of two equally long zero runs the first is shortened; a single zero group stays.
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1/128"},
      {"2001:0:0:2:0:0:0:3", "2001:0:0:2::3/128"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1/128"},
      {"2001:db8:1:2:3:4:5:0", "2001:db8:1:2:3:4:5:0/128"},
      {"2001:db8::/3", "2000::/3"},
  };
  for (const Case &c : cases) {
    auto got = normalizeSourceRange(c.input);
    ASSERT_TRUE(got) << c.input << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.input;
  }
}

TEST(NormalizeSourceRange, RefusesWhatIsNoPublicPrefix) {
  struct Case {
    std::string input, message;
  };
  const Case cases[] = {
      {"", notCIDR("")},
      {"example.com", notCIDR("example.com")},
      {"203.0.113", notCIDR("203.0.113")},
      {"203.0.113.07", notCIDR("203.0.113.07")},
      {"203.0.113.7/33", notCIDR("203.0.113.7/33")},
      {"203.0.113.0/024", notCIDR("203.0.113.0/024")},
      {"203.0.113.0/+24", notCIDR("203.0.113.0/+24")},
      {"203.0.113.0/", notCIDR("203.0.113.0/")},
      {"203.0.113.0/24/8", notCIDR("203.0.113.0/24/8")},
      {"2001:db8::/129", notCIDR("2001:db8::/129")},
      {"fe80::1%eth0", notCIDR("fe80::1%eth0")},
      {"  bogus  ", notCIDR("bogus")},
      {"0.0.0.0/0", "\"0.0.0.0/0\" opens to everyone - send an empty list instead"},
      {"::/0", "\"::/0\" opens to everyone - send an empty list instead"},
      {"203.0.113.7/0", "\"203.0.113.7/0\" opens to everyone - send an empty list instead"},
      {"::ffff:0.0.0.0/96", "\"::ffff:0.0.0.0/96\" opens to everyone - send an empty list instead"},
      {"0.1.2.3", notPublic("0.1.2.3", "0.0.0.0/8")},
      {" 10.1.2.3 ", notPublic("10.1.2.3", "10.0.0.0/8")},
      {"100.64.1.1/32", notPublic("100.64.1.1/32", "100.64.0.0/10")},
      {"127.0.0.1", notPublic("127.0.0.1", "127.0.0.0/8")},
      {"169.254.169.254", notPublic("169.254.169.254", "169.254.0.0/16")},
      {"172.31.255.255", notPublic("172.31.255.255", "172.16.0.0/12")},
      {"192.168.1.0/24", notPublic("192.168.1.0/24", "192.168.0.0/16")},
      {"224.0.0.1", notPublic("224.0.0.1", "224.0.0.0/3")},
      {"255.255.255.255", notPublic("255.255.255.255", "224.0.0.0/3")},
      // A wide prefix that covers several reserved ranges names the first in the list.
      {"8.0.0.0/4", notPublic("8.0.0.0/4", "0.0.0.0/8")},
      {"172.0.0.0/8", notPublic("172.0.0.0/8", "172.16.0.0/12")},
      {"::1", notPublic("::1", "::/8")},
      {"::ffff:10.0.0.1", notPublic("::ffff:10.0.0.1", "10.0.0.0/8")},
      // A mapped prefix shorter than the mapped block stays IPv6.
      {"::ffff:203.0.113.0/64", notPublic("::ffff:203.0.113.0/64", "::/8")},
      {"fd12:3456::1", notPublic("fd12:3456::1", "fc00::/7")},
      {"fe80::1", notPublic("fe80::1", "fe80::/10")},
      {"ff02::1", notPublic("ff02::1", "ff00::/8")},
      {"8000::/1", notPublic("8000::/1", "fc00::/7")},
  };
  for (const Case &c : cases) {
    auto got = normalizeSourceRange(c.input);
    // The result is dereferenced for the message only when the call wrongly succeeded, so it holds
    // a value there.
    ASSERT_FALSE(got) << c.input << " gave " << *got;
    EXPECT_EQ(got.error().message(), c.message) << c.input;
  }
}

std::vector<std::string> publicAddresses(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.push_back(fmt::format("203.0.113.{}", i));
  return out;
}

TEST(NormalizeSourceRanges, KeepsOrderAndDropsRepeatsOfTheCanonicalForm) {
  auto got = normalizeSourceRanges({"203.0.113.7", "198.51.100.9/24", " 203.0.113.7/32 ",
                                    "::ffff:203.0.113.7", "198.51.100.0/24"});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, (std::vector<std::string>{"203.0.113.7/32", "198.51.100.0/24"}));

  // An empty list is valid and stays empty, which fits the advice to send one instead of a /0
  // range.
  auto empty = normalizeSourceRanges({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(NormalizeSourceRanges, StopsAtTheFirstInvalidEntry) {
  // Two entries are bad, and the message names the earlier one. The valid entry before it does not
  // lead to a partial result.
  auto got = normalizeSourceRanges({"203.0.113.7", "10.0.0.1", "bogus"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), notPublic("10.0.0.1", "10.0.0.0/8"));
}

TEST(NormalizeSourceRanges, AtMostSixtyFourDistinctPrefixes) {
  auto tooMany = normalizeSourceRanges(publicAddresses(65));
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().message(),
            "at most 64 source ranges - merge neighbouring ones into a wider prefix");

  std::vector<std::string> withRepeat = publicAddresses(64);
  withRepeat.push_back("203.0.113.0/32");
  auto limit = normalizeSourceRanges(withRepeat);
  ASSERT_TRUE(limit) << limit.error().message();
  EXPECT_EQ(limit->size(), 64u);
}

} // namespace
} // namespace vantor::apitypes
