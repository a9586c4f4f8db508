/*
 * Holds the fallback texts for tour steps and the one register that links a target to the objects
 * carrying it. Marking writes the target's raw value on the object as a property and files the
 * object in the register. A lookup walks the register and compares that property, so the property
 * decides the match and the register only the order.
 */
#include "Views/GuidedDemo/GuidedDemoModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>

std::optional<QString> GuidedDemoStep::fallbackMessage(const QString &stepID)
{
    // Built once, on the first call; a key has to equal the step's id exactly to be found.
    static const QHash<QString, QString> messages{
        {QStringLiteral("open-ai-profiles"), QStringLiteral("Use the AI Profiles row in the left sidebar.")},
        {QStringLiteral("create-profile"), QStringLiteral("Use the New AI Profile row to create a profile.")},
        {QStringLiteral("name-profile"),
         QStringLiteral("Go back to AI Profiles in the sidebar and open your new profile to name it.")},
        {QStringLiteral("configure-profile"),
         QStringLiteral(
             "Go back to AI Profiles in the sidebar and open your new profile to choose its provider.")},
        {QStringLiteral("choose-model"),
         QStringLiteral(
             "Go back to AI Profiles in the sidebar and open your new profile to choose its model.")},
        {QStringLiteral("create-project"),
         QStringLiteral("Use the plus button in Projects to create your own project.")},
        {QStringLiteral("name-project"), QStringLiteral("Name your project, then create it.")},
        {QStringLiteral("confirm-project"), QStringLiteral("Click Create after naming your project.")},
        {QStringLiteral("create-prompt"), QStringLiteral("Use the New Prompt row in your project.")},
        {QStringLiteral("name-prompt"), QStringLiteral("Open a prompt editor to continue.")},
        {QStringLiteral("edit-prompt-body"),
         QStringLiteral("Click into the prompt editor to review or change the prompt.")},
        {QStringLiteral("run-prompt"), QStringLiteral("Open the prompt you saved, then run it.")},
        {QStringLiteral("run-in-progress"),
         QStringLiteral("Open Run History in the sidebar to watch your run while it completes.")},
        {QStringLiteral("review-run-summary"),
         QStringLiteral("Open Run History in the sidebar and select your run to see its summary.")},
    };
    if (const auto it = messages.constFind(stepID); it != messages.constEnd())
        return it.value();
    return std::nullopt;
}

namespace {

// Every mark, in order, as weak pointers. GUI thread only, like the widgets it holds.
QList<QPointer<QObject>> &markedObjects()
{
    static QList<QPointer<QObject>> marked;
    return marked;
}

} // namespace

// An object carries one target at a time, because a second mark overwrites the property. A null
// widget is ignored.
void markGuidedDemoTarget(QObject *widget, GuidedDemoTarget target)
{
    if (!widget)
        return;
    widget->setProperty(guidedDemoTargetProperty, rawValue(target));
    QList<QPointer<QObject>> &marked = markedObjects();
    // Removing the object's old entry before appending lists it once and moves it to the end:
    // marking A, B, then A again leaves B, A, so a search from the end meets A first.
    marked.removeIf([widget](const QPointer<QObject> &entry) { return entry.isNull() || entry == widget; });
    marked.append(widget);
}

QList<QObject *> guidedDemoMarkedObjects(GuidedDemoTarget target)
{
    const QString raw = rawValue(target);
    QList<QObject *> found;
    for (const QPointer<QObject> &entry : std::as_const(markedObjects())) {
        // A destroyed object leaves a null entry until the next mark, so the pointer is tested
        // before the property is read.
        if (entry && entry->property(guidedDemoTargetProperty).toString() == raw)
            found.append(entry.data());
    }
    return found;
}
