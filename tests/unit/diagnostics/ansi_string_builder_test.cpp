// The ANSI string builder: lazy SGR differences, scopes, sandboxes and untrusted text.
#include <gtest/gtest.h>

#include "core/util/ansi_string_builder.h"

using vyl::core::util::AnsiStringBuilder;
using Code = AnsiStringBuilder::AnsiCode;

namespace {
// The same calls with colour on or off.
std::string build(bool color, void (*calls)(AnsiStringBuilder&)) {
  // A fresh builder for each run means no colour state carries over from one case or mode to the
  // next.
  AnsiStringBuilder b(color);
  calls(b);
  // Codes still in force are closed here with a reset, which is why the coloured texts below end
  // in one although leaving a scope writes nothing by itself.
  return b.toString();
}
}  // namespace

TEST(AnsiStringBuilder, ColourScopes) {
  struct Case {
    const char* what;
    void (*calls)(AnsiStringBuilder&);
    const char* colored;
    const char* plain;
  };
  // Leaving a scope only changes the wanted codes; escapes are written when the next text arrives
  // and differ from what is in force. That is why two yellow texts in a row share one escape.
  for (const Case& c : {
           Case{"nested bold in red",
                [](AnsiStringBuilder& b) {
                  // Going from red to red and bold needs only the added code 1. Dropping bold
                  // again takes a full reset followed by red, because codes are removed by
                  // resetting.
                  b.append(Code::RED, [&] {
                    b.append("a");
                    b.append(Code::BOLD, "b");
                    b.append("c");
                  });
                },
                "\x1b[31ma\x1b[1mb\x1b[0m\x1b[31mc\x1b[0m", "abc"},
           {"plain text after a scope resets first",
            [](AnsiStringBuilder& b) { b.append(Code::RED, "x").append("y"); }, "\x1b[31mx\x1b[0my", "xy"},
           {"the same code twice is written once",
            [](AnsiStringBuilder& b) { b.append(Code::YELLOW, "a").append(Code::YELLOW, "b"); }, "\x1b[33mab\x1b[0m",
            "ab"},
           {"a set of codes in enumeration order",
            [](AnsiStringBuilder& b) { b.append({Code::RED, Code::BOLD}, "e"); }, "\x1b[1;31me\x1b[0m", "e"},
           {"scopes over nothing write nothing",
            [](AnsiStringBuilder& b) {
              // Empty text must not count as output, or each of these scopes would leave a pair of
              // escapes around nothing.
              b.append(Code::RED, "").append(Code::BLUE, [] {});
              b.append(Code::MAGENTA, [&] { b.append(""); });
            },
            "", ""},
           {"an integer under a code", [](AnsiStringBuilder& b) { b.append(Code::MAGENTA, 42).append(7); },
            "\x1b[35m42\x1b[0m7", "427"},
           {"the reset code itself", [](AnsiStringBuilder& b) { b.append(Code::RESET, "+").append('x'); },
            "\x1b[0m+\x1b[0mx", "+x"},
           {"a sandbox starts uncoloured and restores the colour",
            [](AnsiStringBuilder& b) {
              // Yellow is in force after the first quote, so entering the sandbox resets it. Green
              // is then added for the "1", and leaving writes a reset and yellow again before the
              // closing quote.
              b.append(Code::YELLOW, [&] {
                b.append("\"");
                b.appendSandboxed([&] { b.append("x").append(Code::GREEN, "1"); });
                b.append("\"");
              });
            },
            "\x1b[33m\"\x1b[0mx\x1b[32m1\x1b[0m\x1b[33m\"\x1b[0m", "\"x1\""},
           {"a sandbox with no colour in force still resets twice",
            [](AnsiStringBuilder& b) { b.appendSandboxed([] {}); }, "\x1b[0m\x1b[0m", ""},
           {"untrusted text cannot leak its own codes",
            [](AnsiStringBuilder& b) { b.append(Code::FAINT, [&] { b.appendUntrusted("\x1b]8;;u\x1b\\l").append("z"); }); },
            "\x1b[2m\x1b]8;;u\x1b\\l\x1b[0m\x1b[2mz\x1b[0m", "\x1b]8;;u\x1b\\lz"},
       }) {
    EXPECT_EQ(build(true, c.calls), c.colored) << c.what;
    // Turning colour off drops only the builder's own codes. The untrusted text keeps its escape
    // bytes in the plain result too.
    EXPECT_EQ(build(false, c.calls), c.plain) << c.what;
  }
}

TEST(AnsiStringBuilder, SgrNumbersAndTruncation) {
  // The checks sit at the edges of the number ranges: 0 for reset, 37 and 47 as the last normal
  // foreground and background, 90 as the first bright foreground and 107 as the last bright
  // background.
  EXPECT_EQ(AnsiStringBuilder::sgrNumber(Code::RESET), 0);
  EXPECT_EQ(AnsiStringBuilder::sgrNumber(Code::WHITE), 37);
  EXPECT_EQ(AnsiStringBuilder::sgrNumber(Code::BG_WHITE), 47);
  EXPECT_EQ(AnsiStringBuilder::sgrNumber(Code::BRIGHT_BLACK), 90);
  EXPECT_EQ(AnsiStringBuilder::sgrNumber(Code::BG_BRIGHT_WHITE), 107);
  AnsiStringBuilder b(true);
  b.append("keep");
  // The mark counts what is in the buffer, so truncating to it removes the red escape together
  // with "drop". The record of codes in force is not rolled back.
  size_t mark = b.length();
  b.append(Code::RED, "drop");
  b.truncate(mark);
  EXPECT_EQ(b.text(), "keep");
  b.append("!");  // red is still taken as in force, so a reset comes first
  EXPECT_EQ(b.toString(), "keep\x1b[0m!");
}
