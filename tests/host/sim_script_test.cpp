// The simulated controller's script parser (sim/model/script.cpp), the one that the
// stand-ins, the simulator flavour, ./x run and h8cmd's doctor share: what it takes, and
// each kind of mistake refused with its words.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script.h"

namespace {

struct Parsed {
  bool ok;
  std::unique_ptr<sim::Script> script;
  std::string error;
};

Parsed Parse(const std::string& text) {
  Parsed parsed{false, std::make_unique<sim::Script>(), ""};
  sim::ScriptError error{};
  parsed.ok = sim::ParseScript(text.data(), text.size(), "ZELH8SIM_SCRIPT", parsed.script.get(),
                               &error);
  if (!parsed.ok) parsed.error = error.text;
  return parsed;
}

std::vector<std::uint8_t> ReplyOf(const sim::Script& script, int command) {
  const sim::Reply& reply = script.replies[command];
  return {reply.bytes, reply.bytes + reply.size};
}

struct Refused {
  const char* script;
  const char* words;  // the whole refusal
};

// Each mistake that the stand-in once skipped without a word, and the other kinds.
const Refused kRefused[] = {
    {"replay.10=aabbcc",
     "ZELH8SIM_SCRIPT, item 1 \"replay.10=aabbcc\": unknown item \"replay.10\"; expected one of "
     "clear, reply.CC, raw.CC, address, open_fail, open_hold_ms, send_fail, receive_fail, "
     "fail_result, send_hold_ms, bus_khz, send_stack_kib, status_before, status_after, "
     "wakes_needed, status_fail, fault_seed, fault_rate, fault_kinds, kill_rate, hold_rate, "
     "hold_ms, status_faults"},
    {"reply.10=01022",
     "ZELH8SIM_SCRIPT, item 1 \"reply.10=01022\": 5 hex digits, an odd number; expected pairs "
     "of hex digits"},
    {"reply.10=01 02",
     "ZELH8SIM_SCRIPT, item 1 \"reply.10=01 02\": ' ' at 3 is no hex digit; expected pairs of "
     "hex digits"},
    {"fault_seed=7;fault_kinds=flip,bend",
     "ZELH8SIM_SCRIPT, item 2 \"fault_kinds=flip,bend\": unknown fault kind \"bend\"; expected "
     "a list of send, receive, range, mismatch, flip, sumkept"},
    {"reply.1g=05",
     "ZELH8SIM_SCRIPT, item 1 \"reply.1g=05\": expected reply. followed by a command byte in "
     "hex (00 to ff)"},
    {"raw.100=05",
     "ZELH8SIM_SCRIPT, item 1 \"raw.100=05\": expected raw. followed by a command byte in hex "
     "(00 to ff)"},
    {"open_fail=six", "ZELH8SIM_SCRIPT, item 1 \"open_fail=six\": expected a decimal number (0 "
                      "to 4294967295)"},
    {"send_fail=4294967296", "ZELH8SIM_SCRIPT, item 1 \"send_fail=4294967296\": expected a "
                             "decimal number (0 to 4294967295)"},
    {"open_fail", "ZELH8SIM_SCRIPT, item 1 \"open_fail\": expected open_fail=VALUE"},
    {"reply.10", "ZELH8SIM_SCRIPT, item 1 \"reply.10\": expected reply.10=HEX"},
    {"address=160", "ZELH8SIM_SCRIPT, item 1 \"address=160\": expected a byte in hex (00 to ff)"},
    {"fault_rate=1000001", "ZELH8SIM_SCRIPT, item 1 \"fault_rate=1000001\": expected a decimal "
                           "number per million (0 to 1000000)"},
    {"fail_result=0", "ZELH8SIM_SCRIPT, item 1 \"fail_result=0\": expected a decimal number "
                      "other than 0 (a refused call's result)"},
    {"status_faults=yes", "ZELH8SIM_SCRIPT, item 1 \"status_faults=yes\": expected 0 or 1"},
    {"status_before=", "ZELH8SIM_SCRIPT, item 1 \"status_before=\": expected a byte in hex (00 "
                       "to ff)"},
    {"clear;reply.11=05\nreply.12=0", "ZELH8SIM_SCRIPT, item 3 \"reply.12=0\": 1 hex digits, an "
                                      "odd number; expected pairs of hex digits"},
};

TEST(SimScript, EachMistakeIsRefusedWithItsWords) {
  for (const Refused& c : kRefused) {
    const Parsed parsed = Parse(c.script);
    EXPECT_FALSE(parsed.ok) << c.script;
    EXPECT_EQ(parsed.error, c.words) << c.script;
  }
}

TEST(SimScript, APayloadTooLongForTheLibraryIsRefused) {
  const Parsed ok = Parse("reply.10=" + std::string(126 * 2, 'a'));
  EXPECT_TRUE(ok.ok) << ok.error;
  const Parsed refused = Parse("reply.10=" + std::string(127 * 2, 'a'));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("127 bytes; expected at most 126"), std::string::npos)
      << refused.error;
}

TEST(SimScript, AScriptTooLongIsRefusedWhole) {
  // 8191 characters are read; 8192 and more are refused, with the count.
  std::string longest = "reply.10=aa";
  longest += std::string(8191 - longest.size(), ';');
  EXPECT_TRUE(Parse(longest).ok);
  const Parsed refused = Parse(longest + ";");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "ZELH8SIM_SCRIPT: 8192 characters; expected a script of at most 8191");
  EXPECT_FALSE(refused.script->replies[0x10].scripted) << "nothing of a refused long script";
}

TEST(SimScript, AReplyIsFramedAndARawReplyKeptAsItIs) {
  const Parsed parsed = Parse("reply.11=0102;raw.12=031020d1;reply.13=");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(ReplyOf(*parsed.script, 0x11), (std::vector<std::uint8_t>{4, 0x11, 1, 2, 0xEC}));
  EXPECT_EQ(ReplyOf(*parsed.script, 0x12), (std::vector<std::uint8_t>{3, 0x10, 0x20, 0xD1}));
  EXPECT_EQ(ReplyOf(*parsed.script, 0x13), (std::vector<std::uint8_t>{2, 0x13, 0xED}));
  EXPECT_FALSE(parsed.script->replies[0x10].scripted);
}

TEST(SimScript, ItemsAreTakenInOrderAcrossSeparatorsAndComments) {
  const Parsed parsed = Parse(
      "# a file's first line\r\nreply.10=aa\r\n\n  send_fail=2\t# the second send\n"
      "reply.10=bb;;clear;address=61\nwakes_needed=3;fail_result=-5;fault_kinds=flip,send");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const sim::Script& s = *parsed.script;
  EXPECT_FALSE(s.replies[0x10].scripted) << "clear forgets the items before it";
  EXPECT_EQ(s.failingSend, 0u);
  EXPECT_EQ(s.address, 0x61u);
  EXPECT_EQ(s.wakesNeeded, 3u);
  EXPECT_TRUE(s.statusScripted);
  EXPECT_EQ(s.failResult, -5);
  EXPECT_EQ(s.faultKinds, (1u << sim::kFaultBitFlip) | (1u << sim::kFaultSendRefused));
}

TEST(SimScript, TheItemsBeforeAMistakeStayApplied) {
  const Parsed parsed = Parse("reply.10=aa;bogus=1;reply.11=bb");
  EXPECT_FALSE(parsed.ok);
  EXPECT_TRUE(parsed.script->replies[0x10].scripted);
  EXPECT_FALSE(parsed.script->replies[0x11].scripted);
  EXPECT_NE(parsed.error.find("item 2 \"bogus=1\""), std::string::npos) << parsed.error;
}

TEST(SimScript, ALongItemIsCutInItsRefusal) {
  const Parsed parsed = Parse("reply.10=" + std::string(60, 'a') + "x");
  EXPECT_FALSE(parsed.ok);
  EXPECT_NE(parsed.error.find("\"reply.10=" + std::string(39, 'a') + "...\""), std::string::npos)
      << parsed.error;
  EXPECT_NE(parsed.error.find("'x' at 61 is no hex digit"), std::string::npos) << parsed.error;
}

}  // namespace
