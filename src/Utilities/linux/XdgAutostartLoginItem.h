#pragma once

#include "Utilities/LoginItem.h"

#include <QString>

// The login item as an XDG autostart entry: <config folder>/autostart/<bundle id>.desktop, which
// desktops that follow the freedesktop.org autostart rules start at sign-in. The entry is written
// whole or not at all, and removed to disable.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // An empty `configFolder` means $XDG_CONFIG_HOME (or ~/.config), read on every call; an empty
    // `program` means the running program's absolute path.
    explicit XdgAutostartLoginItem(QString configFolder = {}, QString program = {});

    Expected<void, FileError> setEnabled(bool enabled) override;
    bool isEnabled() const override;

    QString entryPath() const;

    // The entry's text for a program at the absolute path `program`, shown as `name`.
    static QByteArray entryText(const QString &name, const QString &program);
    // One argument of an Exec line, quoted and escaped as the Desktop Entry rules require, so that
    // the desktop starts exactly that path whatever characters it holds.
    static QString execArgument(const QString &argument);

private:
    QString autostartFolder() const;
    QString program() const;

    QString m_configFolder;
    QString m_program;
};
