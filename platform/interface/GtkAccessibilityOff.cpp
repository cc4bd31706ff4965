/*
 * Sets NO_AT_BRIDGE for the holder's lifetime only when it was unset before, and removes it again
 * on destruction.
 */
#include "platform/interface/GtkAccessibilityOff.h"

#include <QByteArray>
#include <QtGlobal>

namespace hb {

namespace {
constexpr char bridgeVariable[] = "NO_AT_BRIDGE";
}

GtkAccessibilityOff::GtkAccessibilityOff() : m_set(!qEnvironmentVariableIsSet(bridgeVariable))
{
    if (m_set)
        qputenv(bridgeVariable, QByteArrayLiteral("1"));
}

GtkAccessibilityOff::~GtkAccessibilityOff()
{
    // A value that was already in the environment is left as it was.
    if (m_set)
        qunsetenv(bridgeVariable);
}

}  // namespace hb
