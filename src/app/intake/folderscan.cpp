#include "app/intake/folderscan.h"

#include "app/imagelist/naturalorder.h"
#include "picture/pictureformats.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plexmont {

namespace {

// The extensions are ASCII, and in the encodings file names use (UTF-8 above all) an ASCII
// byte at the end of a name is that letter, so the raw name is compared and only pictures are
// decoded.
bool endsWithExtension(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != extension[i]) {
            return false;
        }
    }
    return true;
}

bool isPictureName(std::string_view name) {
    for (const PictureFormat& format : pictureFormats()) {
        if (!format.scanned) {
            continue;
        }
        for (const std::string_view extension : format.extensions) {
            if (endsWithExtension(name, extension)) {
                return true;
            }
        }
    }
    return false;
}

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

FolderId idOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

class FolderScan {
public:
    QStringList paths;

    // Takes the descriptor of a folder that is open for reading.
    void scan(int descriptor, FolderId id, const QString& folder) {
        std::unique_ptr<DIR, DirCloser> dir(fdopendir(descriptor));
        if (!dir) {
            close(descriptor);
            return;
        }
        const QString prefix =
            folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        ancestors_.push_back(id);
        const int at = dirfd(dir.get());
        // The file system lists in an order of its own (by hash, on most); the names are
        // gathered and sorted, each kept with its terminating zero for the calls that take it.
        std::string names;
        std::vector<Entry> entries;
        // A read error ends the listing like its end does: what was listed so far stays.
        while (const dirent* entry = readdir(dir.get())) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            entries.push_back({names.size(), name.size(), entry->d_type});
            names.append(name).push_back('\0');
        }
        const auto nameOf = [&names](const Entry& entry) {
            return std::string_view(names).substr(entry.offset, entry.length);
        };
        std::sort(entries.begin(), entries.end(), [&nameOf](const Entry& x, const Entry& y) {
            return naturalNameLess(nameOf(x), nameOf(y));
        });
        for (const Entry& entry : entries) {
            const char* name = names.c_str() + entry.offset;
            switch (entry.type) {
            case DT_DIR:
                enterFolder(at, name, prefix);
                break;
            case DT_REG:
                takeIfPicture(name, prefix);
                break;
            case DT_LNK:
            case DT_UNKNOWN:
                // The link's target, or what a file system without entry types holds.
                examine(at, name, prefix);
                break;
            default:
                // Pipes, sockets and devices: reading one for a picture's header could block
                // the window or never end.
                break;
            }
        }
        ancestors_.pop_back();
    }

private:
    struct Entry {
        std::size_t offset; // in the folder's buffer of names
        std::size_t length;
        unsigned char type;
    };

    bool isAncestor(FolderId id) const {
        for (const FolderId& ancestor : ancestors_) {
            if (ancestor == id) {
                return true;
            }
        }
        return false;
    }

    void takeIfPicture(const char* name, const QString& prefix) {
        if (isPictureName(name)) {
            paths.append(prefix + QFile::decodeName(name));
        }
    }

    void enterFolder(int at, const char* name, const QString& prefix) {
        const int descriptor = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            return;
        }
        struct stat info;
        // A bind mount can show a folder inside itself as well as a link can.
        if (fstat(descriptor, &info) != 0 || isAncestor(idOf(info))) {
            close(descriptor);
            return;
        }
        scan(descriptor, idOf(info), prefix + QFile::decodeName(name));
    }

    void examine(int at, const char* name, const QString& prefix) {
        struct stat info;
        if (fstatat(at, name, &info, 0) != 0) {
            // A link to nothing is taken like a file: the list then shows a picture it cannot
            // read instead of losing it without a word.
            takeIfPicture(name, prefix);
            return;
        }
        if (S_ISREG(info.st_mode)) {
            takeIfPicture(name, prefix);
            return;
        }
        if (!S_ISDIR(info.st_mode) || isAncestor(idOf(info))) {
            return;
        }
        const int descriptor = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            scan(descriptor, idOf(info), prefix + QFile::decodeName(name));
        }
    }

    // The folders from the scanned one down to the one being listed.
    std::vector<FolderId> ancestors_;
};

} // namespace

QStringList scanFolder(const QString& folder) {
    const int descriptor =
        open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return {};
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
        close(descriptor);
        return {};
    }
    FolderScan scan;
    scan.scan(descriptor, idOf(info), folder);
    return scan.paths;
}

} // namespace plexmont
