#pragma once

#include <QString>
#include <QStringList>

// An export writes its file under a temporary name beside the destination: only there can the
// finished file be renamed into place, as a rename cannot cross file systems. An export that dies
// midway (kill -9, a crash, a power cut) would leave it where no later start could find it, so each
// export (a package, the run history) keeps a note naming it in the data folder's "Unfinished
// Exports" for as long as it runs. The note is locked while its export lives; a start removes what
// the notes nobody holds name.
class UnfinishedExport {
public:
    // Notes `temporaryPath`, whose file name must be ".<name>.<id>.part", as the note "<id>" in
    // `notesFolder` (the data folder's "Unfinished Exports" when empty). Without a note (a folder
    // that cannot be written) the export still goes on: a log line says so.
    UnfinishedExport(const QString &temporaryPath, const QString &id, const QString &notesFolder = {});
    // Removes the note: the export ended, its temporary file renamed or removed.
    ~UnfinishedExport();
    UnfinishedExport(const UnfinishedExport &) = delete;
    UnfinishedExport &operator=(const UnfinishedExport &) = delete;

    // For every note whose export no longer runs (in any process): removes the temporary file it
    // names and the archive library's own temporaries of it ("<file name>.XXXXXX"), regular files
    // only, then the note. Returns the files removed. Blocking: call off the GUI thread.
    static QStringList removeLeftovers(const QString &notesFolder = {});

    static constexpr const char *notesFolderName = "Unfinished Exports";

private:
    QString m_note;
    int m_descriptor = -1;
};
