#pragma once

#include <QString>

namespace murmelo::platform {

/// What the program's logic uses of one of its windows. Positions and sizes are in twips.
class Window
{
public:
    virtual ~Window() = default;
    virtual QString Caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    /// False while a modal window of the program is open over it.
    virtual bool Enabled() const = 0;
    /// Gives the focus to the window itself (not to one of its controls).
    virtual void SetFocus() = 0;
};

} // namespace murmelo::platform
