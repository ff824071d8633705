#pragma once
// The small running/ready pill at the right of the header: a dot and a label
// in one colour, on a faint fill of that colour inside a capsule outline.
// Accent "RUNNING" while the engine runs, otherwise the status text in upper
// case, or "READY" when there is none: in the warning colour after a
// cancelled run, in the error colour after a run with failed files, green
// otherwise. The dot breathes between scale 1.0 and 1.4 (0.7 s each way)
// while running. Redrawn from the engine's running flag, status text, run
// phase and failed count. A status too long for the header ends in "…", the
// whole of it in the tooltip and the accessible name.

#include "OrganizerEngine.h"

#include <QWidget>

class OrganizerEngine;
class QVariantAnimation;

class StatusPillView : public QWidget
{
    Q_OBJECT
public:
    static QString labelText(bool isRunning, const QString &statusText);
    // The end of an undo (its summary as `statusText`) colours the pill by
    // itself: green only when every entry was reversed. `warned`: the
    // finished run passed files over as not sorted or left something undone
    // (OrganizerEngine::runNote()); it then ends in amber, not green.
    static QColor pillColor(bool isRunning, OrganizerEngine::RunPhase phase = OrganizerEngine::RunPhase::idle,
                            qint64 failedCount = 0, const QString &statusText = QString(), bool warned = false);

    explicit StatusPillView(OrganizerEngine *engine, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    // The label as drawn at the pill's width.
    QString shownLabel() const;
    QColor color() const { return m_color; }
    qreal pulse() const { return m_pulse; }
    bool isPulsing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void runningChanged(bool running);

    OrganizerEngine *m_engine;
    QString m_label;
    QColor m_color;
    qreal m_pulse = 1.0;
    bool m_wasRunning = false;
    QVariantAnimation *m_animation;
};
