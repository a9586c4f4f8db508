#pragma once

#include <QWidget>

class ActivityIndicator;

// The detail column while a selected run is read: the application's mark, a spinner and
// "Loading run". Without the mark asset, a clock symbol takes its place.
class RunHistoryLoadingDetailView : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *markImageName = "VellumcraftTransparent";

    // `markImage` names the asset of the mark; tests pass a missing one to see the fallback.
    explicit RunHistoryLoadingDetailView(QWidget *parent = nullptr,
                                         const QString &markImage = QString::fromLatin1(markImageName));

    // Whether the mark is drawn from its asset (else the fallback symbol).
    bool showsMarkImage() const;
    ActivityIndicator *indicator() const { return m_indicator; }

private:
    QWidget *m_mark = nullptr;
    ActivityIndicator *m_indicator = nullptr;
};
