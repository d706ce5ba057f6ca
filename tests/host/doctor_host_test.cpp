// The doctor's machine, app-container and integrity lines, from answers that no machine
// here gives: ARM64 Windows, a process in an AppContainer, one at low integrity.
#include <gtest/gtest.h>

#include <string>

#include "h8cmd/doctor_host.h"

namespace {

using h8cmd::Finding;
using h8cmd::Verdict;
namespace verdicts = h8cmd::verdicts;

// The verdict and the check's name, headline and detail; whether there is a hint.
std::string Describe(const Finding& f) {
  // Only ok and warning are told apart by name, so a verdict of any other value prints as
  // "failed".
  const char* verdict = f.verdict == Verdict::kOk        ? "ok"
                        : f.verdict == Verdict::kWarning ? "warning"
                                                         : "failed";
  // The hint's wording is left out and only its presence shows, so rewording a hint breaks no row,
  // while a hint that appears on an ok line or vanishes from a failed one does.
  return std::string(verdict) + " " + f.check + ": " + f.headline + " (" + f.detail + ")" +
         (f.hint.empty() ? "" : " + hint");
}

// The verdict function runs while the table is being built, so a row holds its finished answer
// beside the line expected of it.
struct Case {
  Finding finding;
  std::string line;
};

TEST(DoctorHost, MachineLineFailsOnArm64AndUnknownProcessors) {
  // The first argument says whether the native machine is known. When it is not, the 0 beside it
  // is no processor type and the line is ok, by the reasoning in its detail. A known value outside
  // the three constants fails and is printed as four hex digits, as 0x01C4 shows.
  const Case cases[] = {
      {verdicts::Machine(true, verdicts::kMachineX64),
       "ok machine: x64 Windows (64-bit; 32-bit programs run under WoW64)"},
      {verdicts::Machine(true, verdicts::kMachineX86), "ok machine: x86 Windows (32-bit)"},
      {verdicts::Machine(true, verdicts::kMachineArm64),
       "failed machine: ARM64 Windows (x86 and x64 programs run emulated here, kernel drivers "
       "do not) + hint"},
      {verdicts::Machine(true, 0x01C4),
       "failed machine: Windows for another processor (native machine 0x01C4) + hint"},
      {verdicts::Machine(false, 0),
       "ok machine: x86 or x64 Windows (IsWow64Process2 is missing: a Windows older than 10 "
       "version 1511, which has no ARM64 edition)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.finding), c.line);
  // The table sees only that a hint exists, so the phrase that matters to the user is looked up
  // here; find gives npos when it is absent.
  EXPECT_NE(std::string(verdicts::Machine(true, verdicts::kMachineArm64).hint)
                .find("no port-access driver"),
            std::string::npos);
}

TEST(DoctorHost, AppContainerLineFailsInsideOne) {
  // The arguments are whether the question could be answered, the answer, and the error text. A
  // query that fails is a warning and not a failure, with the error text as part of its detail.
  const Case cases[] = {
      {verdicts::AppContainer(true, false, ""),
       "ok app container: not in an AppContainer (the lock's names are the session's and the "
       "machine's, as for every program)"},
      {verdicts::AppContainer(true, true, ""),
       "failed app container: running in an AppContainer (its named objects live in a "
       "namespace of its own) + hint"},
      {verdicts::AppContainer(false, false, "error 87: The parameter is incorrect"),
       "warning app container: whether h8cmd runs in an AppContainer is unknown (error 87: The "
       "parameter is incorrect) + hint"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.finding), c.line);
  // This hint has to say what the container does to the lock, which the " + hint" of the table
  // cannot show.
  EXPECT_NE(std::string(verdicts::AppContainer(true, true, "").hint).find("excludes no one"),
            std::string::npos);
}

// Below medium fails: Windows refuses a lower level the right to release a mutex made at
// medium integrity, so the lock does not open for it.
TEST(DoctorHost, IntegrityLineFailsBelowMedium) {
  // The limit lies exactly at 0x2000: one less, 0x1FFF, fails. A level between two named ones
  // takes the name of the lower, so 0x1FFF reads as low and 0x2100 as medium. With the first
  // argument false the 0 is ignored; otherwise the last row would read as untrusted and fail.
  const Case cases[] = {
      {verdicts::Integrity(true, verdicts::kIntegrityUntrusted, ""),
       "failed integrity: running below medium integrity (integrity level 0x0000 (untrusted)) "
       "+ hint"},
      {verdicts::Integrity(true, verdicts::kIntegrityLow, ""),
       "failed integrity: running below medium integrity (integrity level 0x1000 (low)) + hint"},
      {verdicts::Integrity(true, verdicts::kIntegrityMedium - 1, ""),
       "failed integrity: running below medium integrity (integrity level 0x1FFF (low)) + hint"},
      {verdicts::Integrity(true, verdicts::kIntegrityMedium, ""),
       "ok integrity: medium integrity or above (integrity level 0x2000 (medium))"},
      {verdicts::Integrity(true, 0x2100, ""),
       "ok integrity: medium integrity or above (integrity level 0x2100 (medium))"},
      {verdicts::Integrity(true, verdicts::kIntegrityHigh, ""),
       "ok integrity: medium integrity or above (integrity level 0x3000 (high: elevated))"},
      {verdicts::Integrity(true, verdicts::kIntegritySystem, ""),
       "ok integrity: medium integrity or above (integrity level 0x4000 (system))"},
      {verdicts::Integrity(false, 0, "error 5: Access is denied"),
       "warning integrity: the integrity level is unknown (error 5: Access is denied) + hint"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.finding), c.line);
  EXPECT_NE(std::string(verdicts::Integrity(true, verdicts::kIntegrityLow, "").hint)
                .find("lock made at medium integrity"),
            std::string::npos);
}

}  // namespace
