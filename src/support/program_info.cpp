/*
 * Finds the executable's path, from a test override when one is set and otherwise from the
 * /proc/self/exe link, and derives its stem from that path; directorio_windows takes its folder
 * from the environment.
 */
#include "support/program_info.h"

#include <QFileInfo>

namespace support {

namespace {

QString& overriddenPath()
{
    static QString path;
    return path;
}

} // namespace

QString programPath()
{
    if (!overriddenPath().isEmpty())
        return overriddenPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

void setProgramPathForTests(const QString& path)
{
    overriddenPath() = path;
}

QString programStem()
{
    const QString path = programPath();
    const qsizetype slash = path.lastIndexOf(u'/');
    QString name = slash >= 0 ? path.mid(slash + 1) : path;
    // "/usr/bin/app.v2.bin" gives "app.v2"; a name without a dot stays whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

} // namespace support

QString directorio_windows()
{
    QString dir = qEnvironmentVariable("CUSCAR_SYSTEM_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/etc/veltrano");
    // A lone "/" is left as is.
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}
