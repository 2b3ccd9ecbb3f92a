#pragma once

#include "convert/Driver.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace ConvertTest {

// Starts a run of the driver by start() (a conversion or a batch export) and keeps this thread's
// event loop going until the run has ended, as the window does. Nothing when start() refused to
// begin; a run that has not ended after five minutes is a failure.
inline std::optional<TConversionResult> RunDriverToEnd(TConversionDriver &driver,
                                                       const std::function<bool()> &start)
{
    QEventLoop loop;
    const QMetaObject::Connection done = QObject::connect(
        &driver, &TConversionDriver::Finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (!start()) {
        QObject::disconnect(done);
        return std::nullopt;
    }
    QTimer::singleShot(300000, &loop, [&loop] {
        ADD_FAILURE() << "the run did not end";
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(done);
    return driver.LastResult();
}

// The same for a conversion of the checked rows.
inline std::optional<TConversionResult> ConvertToEnd(TConversionDriver &driver)
{
    return RunDriverToEnd(driver, [&driver] { return driver.actConvertExecute(); });
}

} // namespace ConvertTest
