#pragma once

#include "Utilities/FileSelectionPanel.h"

#include <QList>
#include <QObject>
#include <QPointer>

// A file chooser the test answers by hand. Each call is kept open until the test finishes it, so
// callers see the answer arrive later, as with the real dialog; a request whose context is gone
// by then is dropped, as the real one does.
class FakeFileSelectionPanel final : public FileSelectionPanel {
public:
    void chooseURLs(const OpenConfiguration &configuration, const QObject *context,
                    Completion completion) override
    {
        m_requests.append({configuration, context, context != nullptr, std::move(completion)});
        m_asked.append(configuration);
    }

    void chooseSaveURL(const SaveConfiguration &configuration, const QObject *context,
                       SaveCompletion completion) override
    {
        m_savesAsked.append(configuration);
        m_requests.append(
            {{}, context, context != nullptr, [completion = std::move(completion)](const QStringList &paths) {
                 if (completion)
                     completion(paths.value(0));
             }});
    }
    // Every save configuration asked for so far, in order.
    const QList<SaveConfiguration> &savesAsked() const { return m_savesAsked; }

    // Every configuration asked for so far, in order (finished ones too).
    const QList<OpenConfiguration> &asked() const { return m_asked; }
    qsizetype openCount() const { return m_requests.size(); }

    // Closes the oldest open chooser (open or save) as the user would: confirmed with `paths` (a
    // save chooser takes the first), or cancelled.
    void confirm(const QStringList &paths) { finish(paths); }
    void cancel() { finish({}); }

private:
    struct Request {
        OpenConfiguration configuration;
        QPointer<const QObject> context;
        bool hadContext = false;
        Completion completion;
    };

    void finish(const QStringList &paths)
    {
        if (m_requests.isEmpty())
            return;
        Request request = m_requests.takeFirst();
        if (request.hadContext && !request.context)
            return;
        if (request.completion)
            request.completion(paths);
    }

    QList<Request> m_requests;
    QList<OpenConfiguration> m_asked;
    QList<SaveConfiguration> m_savesAsked;
};
