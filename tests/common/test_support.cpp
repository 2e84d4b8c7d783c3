#include "common/test_support.h"

#include "support/program_info.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(list[i], os);
    }
    *os << '}';
}
QT_END_NAMESPACE

namespace testing_support {

QString fixturePath(const QString& relative)
{
    return QStringLiteral(CUSCAR_FIXTURES_DIR "/") + relative;
}

bool setImmutable(const QString& path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

namespace {

// Makes every later clone of this process fail with EAGAIN, as it does for a process out of threads.
bool refuseThreads()
{
    const auto load = std::uint16_t(BPF_LD | BPF_W | BPF_ABS);
    const auto equal = std::uint16_t(BPF_JMP | BPF_JEQ | BPF_K);
    const auto answer = std::uint16_t(BPF_RET | BPF_K);
    sock_filter filter[] = {
        {load, 0, 0, std::uint32_t(offsetof(seccomp_data, nr))},
        {equal, 2, 0, std::uint32_t(__NR_clone)},
        {equal, 1, 0, std::uint32_t(__NR_clone3)},
        {answer, 0, 0, SECCOMP_RET_ALLOW},
        {answer, 0, 0, SECCOMP_RET_ERRNO | std::uint32_t(EAGAIN)},
    };
    const sock_fprog program{std::uint16_t(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

} // namespace

int resultWithoutThreads(const std::function<int()>& run)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        int result = -1;
        if (refuseThreads()) {
            try {
                std::thread([] {}).join();
            } catch (const std::system_error&) {
                try {
                    result = run();
                } catch (...) {
                    result = -1;
                }
            }
        }
        ::_exit(result & 0xFF);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    const int result = WEXITSTATUS(status);
    return result == 0xFF ? -1 : result;
}

void useSandbox(const QTemporaryDir& sandbox)
{
    qputenv("CUSCAR_TEST_SANDBOX", QFile::encodeName(sandbox.path()));
    qputenv("CUSCAR_REGISTRY_FILE", QFile::encodeName(sandbox.filePath(QStringLiteral("HKCU.reg"))));
    QDir(sandbox.path()).mkpath(QStringLiteral("system"));
    qputenv("CUSCAR_SYSTEM_DIR", QFile::encodeName(sandbox.filePath(QStringLiteral("system"))));
}

QString sandboxDir()
{
    return qEnvironmentVariable("CUSCAR_TEST_SANDBOX");
}

void TempDirTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // Each test starts from an empty registry store and system folder of its own.
    qputenv("CUSCAR_REGISTRY_FILE", QFile::encodeName(m_dir.filePath(QStringLiteral(".registry/HKCU.reg"))));
    QDir(m_dir.path()).mkpath(QStringLiteral(".system"));
    qputenv("CUSCAR_SYSTEM_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral(".system"))));
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
}

void TempDirTest::TearDown()
{
    QDir::setCurrent(m_oldCwd);
    const QString sandbox = sandboxDir();
    qputenv("CUSCAR_REGISTRY_FILE", QFile::encodeName(sandbox + QStringLiteral("/HKCU.reg")));
    qputenv("CUSCAR_SYSTEM_DIR", QFile::encodeName(sandbox + QStringLiteral("/system")));
}

void ProgramTest::SetUp()
{
    TempDirTest::SetUp();
    support::setProgramPathForTests(QStringLiteral("/opt/veltrano/cuscar2talven"));
}

void ProgramTest::TearDown()
{
    support::setProgramPathForTests(QString());
    TempDirTest::TearDown();
}

void TempDirTest::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray TempDirTest::readFile(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString serviceValue(const char* variable)
{
    return QString::fromLocal8Bit(qgetenv(variable));
}

bool servicesRequired()
{
    return qgetenv("CUSCAR_REQUIRE_SERVICES") == "1";
}

} // namespace testing_support
