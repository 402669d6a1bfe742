#pragma once
// The bounds the program holds a feed download to, so that no server can keep it running or
// make it take all memory. Each has a default far beyond what a real feed needs and can be set
// by an environment variable (0 switches that bound off):
//
//   KFEEDDOC_MAX_BODY_BYTES  the largest feed body, as received and once gzip-expanded
//                            (268435456, 256 MB)
//   KFEEDDOC_TIME_LIMIT      seconds for the whole download, redirects and retries included (600)
//   KFEEDDOC_MIN_RATE        BYTES/SECONDS: fewer bytes than that in any such span fails the
//                            download ("100/60")
//
// A value that is not a whole number (or not BYTES/SECONDS) leaves the default.

#include "rss/ClsRss.h"

FeedDownloadLimits ProgramDownloadLimits();
