/*
 * Shows the engine's run state as a dot, a status text and a CANCEL button, and sends CANCEL to
 * RunController::requestCancel. refresh rebuilds every piece from the engine's running flag and
 * status text. It runs once at construction and again whenever either changes.
 */
#include "RunStatusStrip.h"

#include "Color.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "OrganizerEngine.h"
#include "PulsingDot.h"
#include "RunController.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>

QString RunStatusStrip::stripText(bool isRunning, const QString &statusText)
{
    // Non-empty status text is shown whether or not the engine runs; the fallback words appear
    // only when it is empty.
    if (!statusText.isEmpty())
        return statusText;
    return isRunning ? QStringLiteral("Running...") : QStringLiteral("Idle");
}

RunStatusStrip::RunStatusStrip(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_dot(new PulsingDot(this))
    , m_text(new QLabel(this))
    , m_cancel(new FlatButton(tr("CANCEL"), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_dot);
    m_text->setTextFormat(Qt::PlainText);
    // The ignored horizontal policy lets a long status text be cut off by the layout instead of
    // widening the strip.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
    row->addSpacing(4);
    m_cancel->setLabelFont(12, Theme::heavy);
    m_cancel->setPadding(18, 9);
    m_cancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    // The tooltip takes the shortcut in the platform's own notation.
    m_cancel->setToolTip(tr("Cancel the run") + QStringLiteral(" (")
                         + m_cancel->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    m_cancel->setAccessibleName(tr("CANCEL"));
    row->addWidget(m_cancel);
    connect(m_cancel, &FlatButton::clicked, context.runs, &RunController::requestCancel);
    connect(context.engine, &OrganizerEngine::isRunningChanged, this, &RunStatusStrip::refresh);
    connect(context.engine, &OrganizerEngine::statusTextChanged, this, &RunStatusStrip::refresh);
    refresh();
}

void RunStatusStrip::refresh()
{
    const bool running = m_context.engine->isRunning();
    m_dot->setVisible(running);
    m_text->setText(stripText(running, m_context.engine->statusText()));
    // The font and colour switch with the running state, as do the dot's visibility and the button
    // below.
    m_text->setFont(running ? Theme::monoBody() : Theme::monoLarge());
    Theme::setTextColor(m_text, running ? Theme::accent() : Theme::textPrimary());
    m_text->setAccessibleName(m_text->text());
    m_cancel->setEnabled(running);
    const QColor red = Color(QStringLiteral("FF4444"));
    QColor outline = red;
    outline.setAlphaF(0.6f);
    // While running, the button gets red text, a dark fill and a red outline at 60% opacity. While
    // idle, it gets grey text, no fill and the strong border colour.
    if (running)
        m_cancel->setColors(red, Color(QStringLiteral("2A0A0A")), outline);
    else
        m_cancel->setColors(Color(QStringLiteral("3A3A3A")), Qt::transparent, Theme::borderStrong());
    // The stop icon is rebuilt on each refresh so its colour matches the button's text.
    m_cancel->setIcon(IconRegistry::icon(QStringLiteral("stop.fill"), 10, running ? red : Color(QStringLiteral("3A3A3A"))));
    m_cancel->setIconSize(QSize(10, 10));
}
