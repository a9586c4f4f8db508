#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

// Finds the functions of a library being opened (LibraryOnFirstUse::resolve): each is looked up by
// its symbol and the first one missing is remembered.
class LibrarySymbols {
public:
    explicit LibrarySymbols(void *handle) : m_handle(handle) {}

    template <typename Function> void operator()(Function &target, const char *symbol)
    {
        target = reinterpret_cast<Function>(address(symbol));
    }

    // Why a symbol was not found, or empty when every one was.
    const QString &missing() const { return m_missing; }

private:
    void *address(const char *symbol);

    void *m_handle;
    QString m_missing;
};

namespace LibraryOnFirstUseDetail {
// Opens `fileName` as dlopen looks it up, its symbols kept out of the program's lookups, and lets
// `resolve` find the functions. Empty on success; otherwise why not, and a library whose functions
// were not all found is closed again. One that opened stays open for the life of the process.
QString open(const QByteArray &fileName, const std::function<void(LibrarySymbols &)> &resolve);
} // namespace LibraryOnFirstUseDetail

// A library opened with its functions at the first use rather than linked: a launch loads every
// linked library (and the libraries under it) before main, and that time is start-up time. Loaded
// once for the life of the process, from any thread, and never closed: its users may still hold its
// threads, types or objects. `FunctionTable` holds one pointer per function used.
template <typename FunctionTable> class LibraryOnFirstUse {
public:
    using Functions = FunctionTable;

    LibraryOnFirstUse(const LibraryOnFirstUse &) = delete;
    LibraryOnFirstUse &operator=(const LibraryOnFirstUse &) = delete;

    // The functions, or nullptr when the library, one of its functions or its start failed (see
    // errorText()). The first call loads.
    const Functions *functions() const
    {
        std::call_once(m_once, [this] { load(); });
        return m_loaded ? &m_functions : nullptr;
    }
    // Why functions() gave nullptr: what is missing, and what needs it.
    QString errorText() const
    {
        std::call_once(m_once, [this] { load(); });
        return m_errorText;
    }

protected:
    // `fileName` as dlopen looks it up; tests name one that does not exist.
    explicit LibraryOnFirstUse(QByteArray fileName) : m_fileName(std::move(fileName)) {}
    virtual ~LibraryOnFirstUse() = default;

    virtual void resolve(LibrarySymbols &symbols, Functions &functions) const = 0;
    // Once every function is found: what the library needs before its first use. Empty when it
    // started, otherwise why not.
    virtual QString start(const Functions &) const { return {}; }
    // The error text for `name`, which could not be loaded for `reason`.
    virtual QString failureText(const QString &name, const QString &reason) const = 0;

private:
    void load() const
    {
        Functions found{};
        QString reason = LibraryOnFirstUseDetail::open(
            m_fileName, [this, &found](LibrarySymbols &symbols) { resolve(symbols, found); });
        if (reason.isEmpty())
            reason = start(found);
        if (!reason.isEmpty()) {
            m_errorText = failureText(QString::fromLocal8Bit(m_fileName), reason);
            return;
        }
        m_functions = found;
        m_loaded = true;
    }

    QByteArray m_fileName;
    mutable std::once_flag m_once;
    mutable Functions m_functions{};
    mutable bool m_loaded = false;
    mutable QString m_errorText;
};
