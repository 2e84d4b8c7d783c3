#pragma once

#include "support/message_boxes.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

// Lets GoogleTest print QString values in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QStringList& list, std::ostream* os);
QT_END_NAMESPACE

namespace testing_support {

// Path of a file under tests/fixtures.
[[nodiscard]] QString fixturePath(const QString& relative);

// Points the registry store and the system folder of this process at sandbox, so no test touches
// the user's settings. Every test main calls it first.
void useSandbox(const QTemporaryDir& sandbox);

// The folder the test main made for this process (the registry file and system folder live in it).
[[nodiscard]] QString sandboxDir();

// Records every box instead of showing it; installed for the test's lifetime.
class RecordingBoxes : public support::MessageBoxes {
public:
    RecordingBoxes() { support::setMessageBoxes(this); }
    ~RecordingBoxes() override { support::setMessageBoxes(nullptr); }
    RecordingBoxes(const RecordingBoxes&) = delete;
    RecordingBoxes& operator=(const RecordingBoxes&) = delete;

    void showError(const QString& message) override { errors.append(message); }
    void showSystemError(const QStringList& lines) override { systemErrors.append(lines); }

    QStringList errors;
    QList<QStringList> systemErrors;
};

// A fresh temporary folder per test, with a fresh registry store and system folder, and the
// current directory moved into it for the test's duration.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    [[nodiscard]] QByteArray readFile(const QString& name) const;

    QTemporaryDir m_dir;
    QString m_oldCwd;
};

// A TempDirTest in which the running program is /opt/veltrano/cuscar2talven, so settings keys are
// named after the converter whatever the test executable is called.
class ProgramTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The value of the environment variable that scripts/with-services exports for a test service
// (an address, a port, a folder). Empty when it is absent; see CUSCAR_REQUIRE_SERVICE.
[[nodiscard]] QString serviceValue(const char* variable);

// True when CUSCAR_REQUIRE_SERVICES=1: a missing service then fails its test instead of skipping it.
[[nodiscard]] bool servicesRequired();

// Sets or clears the immutable attribute of a file (chattr +i / -i). False when the filesystem or the
// process's rights refuse it, so a test can skip.
bool setImmutable(const QString& path, bool immutable);

// Runs run in a child process in which no thread can be started (the system refuses, as when a
// process is out of them) and gives its result: run's answer, or -1 when the child ended otherwise
// or could still start a thread. The child may use nothing that a thread of this process holds.
int resultWithoutThreads(const std::function<int()>& run);

// A device that accepts maxBytes bytes and then refuses every write, like a full disk.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 maxBytes) : m_left(maxBytes) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (len > m_left)
            return -1;
        m_left -= len;
        written.append(data, len);
        return len;
    }

private:
    qint64 m_left;
};

// A device that serves bytes and then fails every read, like a disk going bad after them.
class BreakingDevice : public QIODevice {
public:
    explicit BreakingDevice(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setErrorString(QStringLiteral("Error de entrada/salida"));
    }
    [[nodiscard]] bool isSequential() const override { return true; }
    qint64 served = 0; // bytes handed out so far

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (served == m_bytes.size())
            return -1;
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - served);
        std::copy_n(m_bytes.constData() + served, n, data);
        served += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};

} // namespace testing_support

// Declares `var` (a QString) holding the service variable `name`. When it is absent the test is
// skipped, visibly, or fails under CUSCAR_REQUIRE_SERVICES=1 (CI always starts the services).
#define CUSCAR_REQUIRE_SERVICE(var, name)                                                              \
    const QString var = ::testing_support::serviceValue(name);                                       \
    if (var.isEmpty()) {                                                                             \
        if (::testing_support::servicesRequired())                                                   \
            FAIL() << "service variable " << (name) << " is not set; run under scripts/with-services"; \
        GTEST_SKIP() << "service variable " << (name) << " is not set; run under scripts/with-services"; \
    }
