#pragma once

#include "compose/converter/converterbridge.h"

#include <cstdint>
#include <vector>

namespace plexmont {

struct ConverterLocation;
class ConverterLog;

// Converts several pictures, files[k].input to its temporary files[k].output, in one converter
// process when that succeeds for all of them, else one by one; either way each output is left as
// loadPicture's conversion would leave it, with the same message, for readConvertedPicture.
std::vector<ConversionReport> convertPictures(const ConverterLocation& converter,
                                              const std::vector<ConversionFiles>& files,
                                              std::uint32_t backColor, ConverterLog& log);

} // namespace plexmont
