#pragma once

#include "platform/FormWindow.h"

#include <functional>

class QLineEdit;
class QPushButton;

/// The save-as dialog `form7`: a configuration name and two buttons. It is shown without modality
/// while the main window is disabled; every way of leaving it hides it, and `closed()` then tells the
/// main window to enable itself again.
class Tform7 : public platform::FormWindow
{
    Q_OBJECT
public:
    /// What saving asks of the main window.
    struct Host
    {
        /// Writes the current settings under a name (the main window's `savecfg`).
        std::function<void(const QString &name)> savecfg;
        /// Appends a name at the end of the configuration list.
        std::function<void(const QString &name)> addConfigName;
    };

    Tform7();

    void setHost(Host host) { m_host = std::move(host); }

    /// Saves under the name typed in `cfgName`: a new name joins the end of the list, an existing file
    /// is overwritten only after the user agrees. An empty name does nothing and keeps the dialog open.
    void cfgsave();

    QLineEdit *cfgName = nullptr;
    QPushButton *save = nullptr;
    QPushButton *cancel = nullptr;

public slots:
    void saveClick();
    void cfgNameKeyDown();
    void cancelClick();

private:
    Host m_host;
};
