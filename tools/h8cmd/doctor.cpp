// h8cmd doctor: the verb. Prints the findings of Examine, one line each, or one JSON
// object with --json.
#include "doctor.h"

#include <cstdio>

#include "json_line.h"
#include "output.h"

namespace h8cmd {
namespace {

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk: return "ok";
    case Verdict::kWarning: return "warning";
    case Verdict::kFailed: return "failed";
  }
  return "failed";
}

// "failed  device: \\.\LM78 does not open (error 2: ...); hint: ..."
std::string Line(const Finding& finding) {
  std::string line = VerdictText(finding.verdict);
  line.resize(8, ' ');
  line += std::string(finding.check) + ": " + finding.headline;
  if (!finding.detail.empty()) line += " (" + finding.detail + ")";
  if (!finding.hint.empty()) line += "; hint: " + finding.hint;
  return line;
}

}  // namespace

int RunDoctor(const Options& options) {
  const std::vector<Finding> findings = Examine(options);
  const Finding* firstFailed = nullptr;
  Verdict worst = Verdict::kOk;
  for (const Finding& finding : findings) {
    if (finding.verdict == Verdict::kFailed && !firstFailed) firstFailed = &finding;
    if (finding.verdict > worst) worst = finding.verdict;
  }

  if (options.json) {
    JsonObject line = JsonLine(options);
    JsonObject::array_t checks;
    for (const Finding& finding : findings) {
      JsonObject check;
      check["check"] = finding.check;
      check["result"] = VerdictText(finding.verdict);
      check["message"] = finding.headline;
      check["detail"] = finding.detail;
      if (!finding.hint.empty()) check["hint"] = finding.hint;
      checks.push_back(check);
    }
    line["checks"] = checks;
    line["result"] = VerdictText(worst);
    if (firstFailed) {
      line["error"] = "check-failed";
      line["message"] = std::string(firstFailed->check) + ": " + firstFailed->headline;
    }
    PrintJson(line);
  } else {
    std::string lines;
    for (const Finding& finding : findings) lines += Line(finding) + "\n";
    text::Write(stdout, lines);
  }
  return firstFailed ? kExitCheckFailed : kExitOk;
}

}  // namespace h8cmd
