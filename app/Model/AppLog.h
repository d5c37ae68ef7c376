/*
 * Declares the lcApp logging category that app code passes to qCWarning.
 */
#pragma once

#include <QLoggingCategory>

namespace velto {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

} // namespace velto
