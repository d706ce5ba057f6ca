// The doctor's lines on a 64-bit layout, for the layouts that no copy of the built files
// under Wine makes: a helper of the wrong bitness or no program at all, a 32-bit DLL that
// is no DLL, versions missing or apart.
#include <gtest/gtest.h>

#include <string>

#include "h8cmd/doctor_verdicts.h"

namespace {

using h8cmd::Finding;
using h8cmd::Verdict;
namespace verdicts = h8cmd::verdicts;
using verdicts::FileKind;

// The findings as lines, verdict, check and headline only (the hints are checked under
// Wine), then the versions line's detail.
std::string Describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) {
    text += f.verdict == Verdict::kOk ? "ok " : "failed ";
    text += std::string(f.check) + ": " + f.headline + "; ";
    if (std::string(f.check) == "versions") text += "(" + f.detail + ") ";
  }
  return text;
}

verdicts::TwinLayout Layout(FileKind helper, FileKind library, const char* twin = "1.2.0.0",
                            const char* helperVersion = "1.2.0.0",
                            const char* libraryVersion = "1.2.0.0") {
  verdicts::TwinLayout layout;
  layout.folder = "C:\\app\\ZELH8w32\\";
  layout.folderFound = true;
  layout.helper = helper;
  layout.library = library;
  layout.twinVersion = twin;
  layout.helperVersion = helperVersion;
  layout.libraryVersion = libraryVersion;
  return layout;
}

struct Case {
  verdicts::TwinLayout layout;
  std::string lines;
};

TEST(DoctorTwin, LinesForEachLayout) {
  constexpr FileKind k32 = FileKind::kThirtyTwo;
  const std::string helperOk = "ok helper: ZELH8w32host.exe found; ";
  const std::string libraryOk = "ok 32-bit library: the 32-bit ZELH8w.dll found in ZELH8w32; ";
  const std::string apart = "failed versions: the twin and its 32-bit files are of different versions; ";
  const Case cases[] = {
      {Layout(k32, k32),
       helperOk + libraryOk +
           "ok versions: the twin and its 32-bit files are of one version; (the twin 1.2.0.0, "
           "the helper 1.2.0.0, the 32-bit DLL 1.2.0.0) "},
      {Layout(FileKind::kSixtyFour, k32),
       "failed helper: ZELH8w32host.exe is not a 32-bit program; " + libraryOk},
      {Layout(FileKind::kNotWindows, k32),
       "failed helper: ZELH8w32host.exe is not a 32-bit program; " + libraryOk},
      {Layout(k32, FileKind::kNotWindows),
       helperOk + "failed 32-bit library: the ZELH8w.dll in ZELH8w32 is not a 32-bit DLL; "},
      // A twin of another release than its helper, whatever the 32-bit DLL says.
      {Layout(k32, k32, "1.3.0.0"),
       helperOk + libraryOk + apart +
           "(the twin 1.3.0.0, the helper 1.2.0.0, the 32-bit DLL 1.2.0.0) "},
      // Files without a version resource are no release's: nothing says they belong together.
      {Layout(k32, k32, "", "", ""),
       helperOk + libraryOk + apart +
           "(the twin no version resource, the helper no version resource, the 32-bit DLL no "
           "version resource) "},
      {Layout(k32, k32, "1.2.0.0", "", "1.2.0.0"),
       helperOk + libraryOk + apart +
           "(the twin 1.2.0.0, the helper no version resource, the 32-bit DLL 1.2.0.0) "},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(verdicts::Twin(c.layout)), c.lines);
}

TEST(DoctorTwin, NoFolderIsOneLine) {
  verdicts::TwinLayout layout;
  layout.folder = "C:\\app\\ZELH8w32\\";
  EXPECT_EQ(Describe(verdicts::Twin(layout)),
            "failed helper: the ZELH8w32 folder is missing beside the twin; ");
}

}  // namespace
