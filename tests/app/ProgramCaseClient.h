#pragma once
// The `program` entry point of the HTTP cases: the real kFeedDoc program, run with the fetched
// URL as its command line (split at single blanks into arguments, which the program joins
// again) in a data folder of the case's own (%DATA; its vQTS folder made). Outputs:
//   exit            the exit value          killed    yes when it outlived its limit
//   seconds         how long it ran         output    what it wrote to stdout and stderr
//   applog-last     the last application log entry as "TYPE<tab>message<tab>datum"
//   applog(n)       entry n (from 1) in the same form
//   applog-steps    every entry as "TYPE message", one per line
//   export          the bytes of Temp_RSS.xml (absent when there is none; shown in failure
//                   messages as its UTF-16 text)

#include <memory>

#include "tests/support/HttpCaseRunner.h"

namespace httpcase {

std::unique_ptr<CaseClient> MakeProgramClient(const CaseEnvironment& environment);

}  // namespace httpcase
