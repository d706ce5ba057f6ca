// The doctor's machine, app-container and integrity lines (doctor_host.h), appended in
// that order. Needs Windows.
#pragma once

#include <vector>

#include "doctor.h"

namespace h8cmd {

void ExamineHost(std::vector<Finding>* findings);

}  // namespace h8cmd
