#pragma once
// The bottom strip of the main window that holds the run status strip: a
// border line on top, the panel colour while idle and a dark red ("110A0A")
// while the engine runs, the change eased over 0.2 s.

#include <QColor>
#include <QWidget>

class OrganizerEngine;
class QVariantAnimation;

class StatusStripSlot : public QWidget
{
    Q_OBJECT
public:
    static QColor backgroundFor(bool running);

    // Takes ownership of `strip`.
    StatusStripSlot(OrganizerEngine *engine, QWidget *strip, QWidget *parent = nullptr);

    QColor targetBackground() const { return m_target; }
    QColor drawnBackground() const { return m_drawn; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OrganizerEngine *m_engine;
    QColor m_target;
    QColor m_drawn;
    QVariantAnimation *m_fade;
};
