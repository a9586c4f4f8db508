#pragma once

#include "Models/Trigger.h"

#include <QString>
#include <QStringList>

#include <functional>

class TriggerEditorModel;

// The folder settings of the trigger an editor holds, bound to its working copy: the filters,
// sizes, patterns, events and rate limits the advanced settings and the file type chips show.
// Reads use the default configuration when the trigger has none; the first write stores it with
// the one field changed. Every write goes through the editor, so it schedules the autosave.
class TriggerFolderSettings {
public:
    explicit TriggerFolderSettings(TriggerEditorModel &editor) : m_editor(editor) {}

    WatchedFolderConfig folderConfig() const;
    bool boolField(bool WatchedFolderConfig::*field) const;
    void setBoolField(bool WatchedFolderConfig::*field, bool value);
    QString stringField(QString WatchedFolderConfig::*field) const;
    void setStringField(QString WatchedFolderConfig::*field, const QString &text);
    // Items joined by ", "; a write splits at commas only, trims, drops empty items, keeps repeats.
    QString listFieldText(QStringList WatchedFolderConfig::*field) const;
    void setListFieldText(QStringList WatchedFolderConfig::*field, const QString &text);
    static QStringList parseList(const QString &text);
    // 0 without a configuration; shown and parsed in the user's locale. A commit that does not parse
    // changes nothing; any whole number, negative too, is stored as typed.
    qint64 integerField(qint64 WatchedFolderConfig::*field) const;
    QString integerFieldText(qint64 WatchedFolderConfig::*field) const;
    bool commitIntegerFieldText(qint64 WatchedFolderConfig::*field, const QString &text);
    // A bound the new comparison uses is raised to 1 (minimum) or 10 (maximum) when zero or less.
    WatchedFolderSizeComparison sizeComparison() const;
    void setSizeComparison(WatchedFolderSizeComparison comparison);
    // 0 without a configuration; a negative or non-number bound is stored as 0.
    double sizeBound(double WatchedFolderSizeFilter::*bound) const;
    void setSizeBound(double WatchedFolderSizeFilter::*bound, double value);
    // The bound as the field shows it: a decimal in the user's locale, without trailing zeros.
    QString sizeBoundText(double WatchedFolderSizeFilter::*bound) const;
    // Stores what the field reads as a number in the user's locale (negative as 0); text it cannot
    // read changes nothing and gives false.
    bool commitSizeBoundText(double WatchedFolderSizeFilter::*bound, const QString &text);
    // Whether the field's text still says what the bound stores: it reads as the stored number, or
    // it is text that commitSizeBoundText does not read, which stored nothing.
    bool sizeBoundTextStandsFor(double WatchedFolderSizeFilter::*bound, const QString &text) const;
    // Membership; a write rebuilds the list in declaration order without repeats.
    bool fileTypeSelected(WatchedFolderCommonFileType type) const;
    void setFileTypeSelected(WatchedFolderCommonFileType type, bool selected);
    void toggleFileType(WatchedFolderCommonFileType type);
    // No category and no extension (so also without a configuration): every file passes.
    bool allFileTypesSelected() const;
    // Empties the categories and the extensions, nothing else.
    void selectAllFileTypes();
    // "Invalid regular expression." exactly when the watcher would let no file through the
    // pattern; empty otherwise. The pattern itself is stored as typed either way.
    QString regexErrorText() const;
    bool eventSelected(WatchedFolderEvent event) const;
    void setEventSelected(WatchedFolderEvent event, bool selected);

private:
    void edit(const std::function<void(WatchedFolderConfig &)> &change);

    TriggerEditorModel &m_editor;
};
