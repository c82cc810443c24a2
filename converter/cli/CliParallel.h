#pragma once
// Several books of papyrant-cli's batch at a time: one run per job, each with a host of its own whose
// messages are printed together when its book ends; questions on the terminal one at a time; Ctrl-C
// asked once for the whole batch; one progress line. Books of one key (see BatchPlan.h) wait for each
// other in list order.

#include "cli/BatchJob.h"
#include "cli/BatchRequest.h"

#include <vector>

class CliHost;

namespace batch {

// Converts jobs with jobCount runs at a time; mainHost presents what belongs to no book (the stop
// question). The exit status, as a serial run's.
int runParallel(const BatchRequest& request, std::vector<Job>& jobs, unsigned jobCount, CliHost& mainHost);

} // namespace batch
