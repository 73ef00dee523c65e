// The compressor for the product's finders.
#include "packer/compressor_impl.h"

namespace dumfr::pack_detail {

DUMFR_COMPRESSOR_FOR(FastFinder16, )
DUMFR_COMPRESSOR_FOR(FastFinder32, )

}  // namespace dumfr::pack_detail
