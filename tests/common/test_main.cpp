// The main of every non-window test executable: points the registry store and the system folder
// at a temporary folder of this process, so no test touches the user's settings.
#include "common/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    testing_support::useSandbox(sandbox);
    qputenv("LC_ALL", "C.UTF-8");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
