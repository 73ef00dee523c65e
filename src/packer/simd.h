// Whether the packer's SSE2 sections are compiled. Each has a scalar equivalent that gives the
// same results (the streams do not depend on it); DUMFR_PACKER_SCALAR compiles only those, so
// that a build on an SSE2 machine can test them.
#pragma once

#if defined(__SSE2__) && !defined(DUMFR_PACKER_SCALAR)
#define DUMFR_PACKER_SSE2 1
#include <emmintrin.h>
#else
#define DUMFR_PACKER_SSE2 0
#endif
