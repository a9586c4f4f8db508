/*
 * Turns start at sign-in on and off by writing or removing one desktop entry in the autostart
 * folder. The state is kept in that file alone: setEnabled changes it and isEnabled looks for it,
 * both through entryPath. When enabling, the program path passes through two layers of escaping,
 * first the quoting of an Exec argument and then the escapes of a string value, before the text
 * replaces the old entry.
 */
#include "Utilities/linux/XdgAutostartLoginItem.h"

#include "Utilities/AppInfo.h"
#include "Utilities/FileOperations.h"
#include "Utilities/WholeFileReplacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace {

// The escapes of the Desktop Entry "string" type, applied to the whole value last.
QString escapedValue(const QString &value)
{
    // Each character of the input is looked at once, so the backslashes added here are not escaped
    // again.
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    // A leading space would be taken for the space after "=".
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString configFolder, QString program)
    : m_configFolder(std::move(configFolder)), m_program(std::move(program))
{
}

QString XdgAutostartLoginItem::autostartFolder() const
{
    const QString config = m_configFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               : m_configFolder;
    return QDir(config).filePath(QStringLiteral("autostart"));
}

QString XdgAutostartLoginItem::entryPath() const
{
    return QDir(autostartFolder()).filePath(AppInfo::bundleIdentifier() + QStringLiteral(".desktop"));
}

QString XdgAutostartLoginItem::program() const
{
    return m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program;
}

QString XdgAutostartLoginItem::execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes too, or nothing would be left of it on the line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);

    QString quoted;
    if (needsQuotes) {
        quoted += QLatin1Char('"');
        for (const QChar c : argument) {
            // These four keep a meaning inside double quotes and need a backslash; for the other
            // reserved characters the quotes are enough.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
    } else {
        quoted = argument;
    }
    // "%" starts a field code; a literal one is doubled.
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    // Has to come last, because it doubles the backslashes added above. The argument /opt/a $b
    // first becomes "/opt/a \$b" and then "/opt/a \\$b"; a reader undoes the two layers in the
    // opposite order.
    return escapedValue(quoted);
}

QByteArray XdgAutostartLoginItem::entryText(const QString &name, const QString &program)
{
    // Both values go in through one arg() call, which fills the places in a single pass, so a "%2"
    // inside the name stays as it is.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n")
                             .arg(escapedValue(name), execArgument(program));
    return text.toUtf8();
}

Expected<void, FileError> XdgAutostartLoginItem::setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        auto removed = FileOperations::system().remove(path);
        // No entry (and no autostart folder to hold one) is what "disabled" means.
        if (!removed && removed.error().code != ENOENT && removed.error().code != ENOTDIR)
            return removed;
        return {};
    }

    const QString executable = program();
    // Checked before the folder is made, so a refused path leaves nothing behind on disk.
    if (executable.isEmpty() || !QFileInfo(executable).isAbsolute())
        return unexpected(FileError{
            QStringLiteral("Could not write the autostart entry %1: the program's location is unknown")
                .arg(path),
            0});
    if (auto made = FileOperations::system().makeFolder(autostartFolder()); !made)
        return made;

    // A failure leaves the old entry (or none).
    const QByteArray text = entryText(AppInfo::displayName(), executable);
    if (auto written = WholeFileReplacement::replace(path, text); !written) {
        return unexpected(FileError{
            QStringLiteral("Could not write the autostart entry %1: %2").arg(path, written.error()), 0});
    }
    return {};
}

bool XdgAutostartLoginItem::isEnabled() const
{
    // Only the presence of a file counts; its content is not read, so an entry that names another
    // program also reads as enabled.
    return QFileInfo(entryPath()).isFile();
}

LoginItem &LoginItem::system()
{
    // Built on the first call with both defaults, and shared by all callers from then on.
    static XdgAutostartLoginItem item;
    return item;
}
