/*
 * Gives each fuzz process one private temporary folder, made on the first isolate() and held in a
 * function-local static that every helper reads. isolate() also points the settings-file and
 * system-folder variables into it. writeScratchFile and removeScratchFile build their paths under
 * that folder, so they need isolate() to have run first.
 */
#include "fuzz_support.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

namespace {

QString& folder()
{
    static QString path;
    return path;
}

} // namespace

void isolate()
{
    // A second call keeps the first folder and its environment untouched.
    if (!folder().isEmpty())
        return;
    std::string pattern = "/tmp/cuscar-fuzz-XXXXXX";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        pattern = std::string(tmp) + "/cuscar-fuzz-XXXXXX";
    // mkdtemp overwrites the six X's of pattern in place, so pattern holds the real path from here
    // on.
    if (!mkdtemp(pattern.data())) {
        std::perror("fuzz: mkdtemp");
        std::abort();
    }
    folder() = QString::fromUtf8(pattern.c_str());
    // Removed at a normal exit (a replay, a finished fuzz run); a crash leaves it for a look.
    std::atexit([] { QDir(folder()).removeRecursively(); });
    QDir(folder()).mkpath(QStringLiteral("system"));
    setenv("CUSCAR_REGISTRY_FILE", (pattern + "/HKCU.reg").c_str(), 1);
    setenv("CUSCAR_SYSTEM_DIR", (pattern + "/system").c_str(), 1);
}

const QString& scratchDir() { return folder(); }

QString writeScratchFile(const QString& name, const std::uint8_t* data, std::size_t size)
{
    const QString path = folder() + u'/' + name;
    QFile file(path);
    // A zero-byte input skips the write but still leaves an empty, truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        (size > 0 && file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                         static_cast<qint64>(size))) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

void removeScratchFile(const QString& name) { QFile::remove(folder() + u'/' + name); }

} // namespace fuzz_support
