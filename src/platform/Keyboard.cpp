#include "Keyboard.h"

#include <QGuiApplication>

namespace platform {

namespace {
std::optional<bool> &controlOverride()
{
    static std::optional<bool> held;
    return held;
}
} // namespace

void setControlKeyOverride(std::optional<bool> held)
{
    controlOverride() = held;
}

bool controlKeyHeld()
{
    if (controlOverride())
        return *controlOverride();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace platform
