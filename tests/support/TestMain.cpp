#include "support/Fixtures.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests run with an application object so that Qt's process, path and locale services behave as
// they do in the program.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // A fixture that cannot be made fails the test that asked for it.
    Fixtures::SetFailureHandler(
        [](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    return RUN_ALL_TESTS();
}
