#pragma once
// The `program` entry point of the HTTP cases: the real kFeedDoc program, run with the fetched
// URL as its command line (split at single blanks into arguments, which the program joins
// again) in a data folder of the case's own (%DATA; its vQTS folder made), with the variables of
// the case's `env` lines in its environment. Outputs:
//   exit            the exit value          killed    yes when it outlived its limit
//   seconds         how long it ran         output    what it wrote to stdout and stderr
//   peak-memory     the most memory it held at once (resident, in MB; getrusage of the child)
//   applog-last     the last application log entry as "TYPE<tab>message<tab>datum"
//   applog(n)       entry n (from 1) in the same form
//   applog-steps    every entry as "TYPE message", one per line
//   export          the bytes of Temp_RSS.xml (absent when there is none; shown in failure
//                   messages as its UTF-16 text)
//   export-xml      what a strict XML reader makes of it (e2e::StrictXmlReading): "well-formed"
//                   and a "tag=text" line per element with text, or "not well-formed: why"
//   export-folder   the names of the files in the export folder, blank-separated

#include <memory>

#include "tests/support/HttpCaseRunner.h"

namespace httpcase {

std::unique_ptr<CaseClient> MakeProgramClient(const CaseEnvironment& environment);

}  // namespace httpcase
