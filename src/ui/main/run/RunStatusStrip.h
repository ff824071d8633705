#pragma once
// The run status strip along the bottom of the main window. While the engine
// runs: the pulsing dot and the status text ("Running..." when empty) in the
// accent; otherwise the last status text ("Idle" when empty). At the right the
// CANCEL button (Ctrl+.), red and enabled only while the engine runs.

#include "WindowContext.h"

#include <QWidget>

class FlatButton;
class QLabel;
class PulsingDot;

class RunStatusStrip : public QWidget
{
    Q_OBJECT
public:
    static QString stripText(bool isRunning, const QString &statusText);

    explicit RunStatusStrip(const WindowContext &context, QWidget *parent = nullptr);

    QLabel *statusLabel() const { return m_text; }
    PulsingDot *dot() const { return m_dot; }
    FlatButton *cancelButton() const { return m_cancel; }

public slots:
    void refresh();

private:
    WindowContext m_context;
    PulsingDot *m_dot;
    QLabel *m_text;
    FlatButton *m_cancel;
};
