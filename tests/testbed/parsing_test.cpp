/*
 * Checks two testbed parsers without a server: ParseByteRange, which judges a Range header against
 * a package size, and ParseFaults, which reads the comma-separated fault text that the server also
 * takes from a query string.
 */
#include <gtest/gtest.h>

#include "testbed/byte_range.h"
#include "testbed/faults.h"

namespace testbed {
namespace {

// Notable cases: a suffix longer than the size ("-500" on 100 bytes) becomes the whole file as a
// part, and a list of several ranges falls back to kWhole instead of 416.
TEST(ByteRange, SingleRangesAgainstSize) {
  struct Case {
    const char* header;
    int64_t size;
    ByteRange::Kind kind;
    int64_t first, last;
  } cases[] = {
      {"", 100, ByteRange::kWhole, 0, -1},
      {"bytes=0-9", 100, ByteRange::kPart, 0, 9},
      {"bytes=90-", 100, ByteRange::kPart, 90, 99},
      {"bytes=95-500", 100, ByteRange::kPart, 95, 99},  // end cut to the size
      {"bytes=-10", 100, ByteRange::kPart, 90, 99},
      {"bytes=-500", 100, ByteRange::kPart, 0, 99},
      {"bytes=99-99", 100, ByteRange::kPart, 99, 99},
      {"bytes=100-", 100, ByteRange::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, ByteRange::kUnsatisfiable, 0, 0},
      {"bytes=5-2", 100, ByteRange::kUnsatisfiable, 0, 0},
      {"bytes=abc", 100, ByteRange::kUnsatisfiable, 0, 0},
      {"items=0-1", 100, ByteRange::kUnsatisfiable, 0, 0},
      {"bytes=0-1,5-6", 100, ByteRange::kWhole, 0, -1},
  };
  for (const Case& c : cases) {
    ByteRange r = ParseByteRange(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // first and last are only meaningful for kPart, so other kinds check the kind alone.
    if (c.kind == ByteRange::kPart) {
      EXPECT_EQ(r.first, c.first) << c.header;
      EXPECT_EQ(r.last, c.last) << c.header;
    }
  }
}

TEST(Faults, TextFormRoundTripsAndRejectsNonsense) {
  auto f = ParseFaults(
      "stall_after:1048576,ignore_range,status:404,throttle:100,redirect,range_cap:5,delay:0,"
      "drip:500,short_body:50,retry_after:8");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->stallAfter, 1048576);
  EXPECT_TRUE(f->ignoreRange);
  EXPECT_EQ(f->status, 404);
  EXPECT_EQ(f->throttle, 100);
  EXPECT_EQ(f->redirect, "");
  EXPECT_EQ(f->rangeCap, 5);
  EXPECT_EQ(f->delayMs, 0);
  EXPECT_EQ(f->dripMs, 500);
  EXPECT_EQ(f->shortBody, 50);
  EXPECT_EQ(f->retryAfter, 8);
  // The round trip compares text with text: ToText of the reparsed faults must equal the first
  // ToText.
  EXPECT_EQ(ParseFaults(f->ToText())->ToText(), f->ToText());
  EXPECT_TRUE(ParseFaults("")->Empty());

  // Each of these is rejected: a missing or non-numeric value, a negative or zero amount, a value
  // on a flag that takes none, an unknown name, and out-of-range values such as status:99 and
  // short_body:100.
  for (const char* bad : {"stall_after", "stall_after:x", "drop_after:-1", "status:99",
                          "throttle:0", "range_cap:0", "ignore_range:1", "nonsense",
                          "drip:0", "short_body:100", "retry_after:x"}) {
    EXPECT_FALSE(ParseFaults(bad)) << bad;
  }
}

}  // namespace
}  // namespace testbed
