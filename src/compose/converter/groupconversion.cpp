#include "compose/converter/groupconversion.h"

#include "compose/converter/picturecheck.h"

#include <QFile>

namespace plexmont {

std::vector<ConversionReport> convertPictures(const ConverterLocation& converter,
                                              const std::vector<ConversionFiles>& files,
                                              std::uint32_t backColor, ConverterLog& log) {
    std::vector<ConversionReport> reports(files.size());
    // Pictures refused before conversion never reach the converter, alone or in the group.
    std::vector<std::size_t> accepted;
    for (std::size_t k = 0; k < files.size(); ++k) {
        // A file left by an earlier run would pass for this picture when the converter fails.
        QFile::remove(files[k].output);
        const std::optional<QString> refusal =
            files[k].record ? refusedPicture(*files[k].record) : refusedPicture(files[k].input);
        if (refusal) {
            reports[k].message = *refusal;
        } else {
            accepted.push_back(k);
        }
    }
    if (accepted.size() > 1) {
        std::vector<ConversionFiles> group;
        for (std::size_t k : accepted) {
            group.push_back(files[k]);
        }
        if (convertTogether(converter, group, backColor, log)) {
            for (std::size_t k : accepted) {
                reports[k].succeeded = true;
            }
            return reports;
        }
    }
    // The converter names the temporary file in its messages; the user knows the picture.
    for (std::size_t k : accepted) {
        reports[k] = convertPicture(converter, files[k].input, files[k].output, backColor, log,
                                    ConversionNames{files[k].input, {}, files[k].output});
    }
    return reports;
}

} // namespace plexmont
