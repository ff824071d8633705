/*
 * Builds the progress column from top to bottom: the pipeline, a row with the gliding bar, the
 * elided status and the percent, a throughput row with the processed amount and the rate, and then
 * the activity log. refresh() runs on five engine signals, pulls every value again and pushes it
 * into the widgets. It shows or hides the throughput parts as it goes. The figure labels are sized
 * once to their widest possible text.
 */
#include "ProgressPanel.h"

#include "ActivityLogPanel.h"
#include "Animations.h"
#include "ByteSize.h"
#include "Color.h"
#include "ElidedLabel.h"
#include "IconRegistry.h"
#include "OrganizerEngine.h"
#include "PipelineView.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <QVariantAnimation>

#include <cmath>

// The thin bar: a track and an accent fill that glides to a new fraction
// over 0.2 s.
class ProgressBarTrack : public QWidget
{
public:
    explicit ProgressBarTrack(QWidget *parent)
        : QWidget(parent)
        , m_glide(new QVariantAnimation(this))
    {
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Each animation frame moves m_drawn toward m_target and repaints.
        QObject::connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_drawn = v.toReal();
            update();
        });
    }

    // This returns the drawn fraction, not the target, so during a glide it is the value in
    // between.
    qreal fraction() const { return m_drawn; }

    void setFraction(qreal target)
    {
        target = std::clamp(target, qreal(0), qreal(1));
        // A repeated value returns here, so a signal with unchanged progress does not restart the
        // glide.
        if (target == m_target)
            return;
        m_target = target;
        // The new glide starts from wherever the bar is drawn now, so a target that changes
        // mid-glide carries on without a jump.
        m_glide->stop();
        const int ms = Animations::duration(200);
        // A duration of zero or less sets the bar straight away, without animating.
        if (ms <= 0) {
            m_drawn = target;
            update();
            return;
        }
        m_glide->setDuration(ms);
        m_glide->setStartValue(m_drawn);
        m_glide->setEndValue(target);
        m_glide->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::borderStrong());
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        // An empty bar draws only the track.
        if (m_drawn > 0) {
            p.setBrush(Theme::accent());
            p.drawRoundedRect(QRectF(0, 0, width() * m_drawn, height()), 2, 2);
        }
    }

private:
    qreal m_target = 0;
    qreal m_drawn = 0;
    QVariantAnimation *m_glide;
};

namespace {

// A row on the panel colour outlined in the border colour, its top edge on
// the pipeline's bottom edge.
class OutlinedRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::panel());
        p.setPen(Theme::border());
        // The top edge is moved one pixel above the widget so it is never drawn. Right and bottom
        // come in by one so drawRect stays inside.
        p.drawRect(rect().adjusted(0, -1, -1, -1));
    }
};

QLabel *label(const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    Theme::setTextColor(l, color);
    return l;
}

// A figure that changes as a run goes on: as wide as the widest text it can
// show, so the row never jumps and the figure is never cut; a text wider
// still ends in "…" with the whole of it as the tooltip.
QLabel *figureLabel(const QFont &font, const QColor &color, const QString &widest, QWidget *parent)
{
    auto *l = new ElidedLabel(QString(), parent, Qt::ElideRight);
    l->setFont(font);
    Theme::setTextColor(l, color);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The + 1 covers rounding the fractional advance up to whole pixels; the Fixed policy keeps
    // this width.
    l->setMinimumWidth(qCeil(QFontMetricsF(font).horizontalAdvance(widest)) + 1);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return l;
}

QLabel *symbol(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    QColor c = Color(QStringLiteral("F5C518"));
    c.setAlphaF(0.6f);
    // Drawn at the parent's device pixel ratio, in the accent colour at 0.6 alpha.
    l->setPixmap(IconRegistry::pixmap(name, 10, c, parent->devicePixelRatioF()));
    return l;
}

} // namespace

QString ProgressPanel::widestRateText()
{
    // The widest of each unit's figures: "999 KB/s" below 1 MB/s, then whole
    // MB up to "1000 MB/s", then GB with one decimal (a rate no disk of
    // today reaches past "99.9 GB/s").
    return formatRateDecimal(999'999'999);
}

QString ProgressPanel::widestAmountText()
{
    // Whole libraries of up to a few terabytes: "9999.9 GB".
    return formatBytesDecimal(9'999'900'000'000);
}

QString ProgressPanel::percentText(double progress)
{
    // "%.0f" rounds to a whole percent: 0.456 shows "46%".
    return QString::asprintf("%.0f%%", progress * 100);
}

ProgressPanel::ProgressPanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_pipeline(new PipelineView(context, this))
    , m_log(new ActivityLogPanel(context, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_pipeline);
    column->addWidget(buildBarRow());
    column->addWidget(buildThroughputRow());
    // A 14-pixel gap separates the figures from the activity log.
    column->addSpacing(14);
    column->addWidget(m_log);

    OrganizerEngine *engine = context.engine;
    connect(engine, &OrganizerEngine::isRunningChanged, this, &ProgressPanel::refresh);
    connect(engine, &OrganizerEngine::progressChanged, this, &ProgressPanel::refresh);
    connect(engine, &OrganizerEngine::statusTextChanged, this, &ProgressPanel::refresh);
    connect(engine, &OrganizerEngine::bytesProcessedChanged, this, &ProgressPanel::refresh);
    connect(engine, &OrganizerEngine::bytesPerSecondChanged, this, &ProgressPanel::refresh);
    refresh();
}

QWidget *ProgressPanel::buildBarRow()
{
    auto *row = new OutlinedRow(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    m_bar = new ProgressBarTrack(row);
    // A status longer than its room ends in "…"; the whole text is the
    // tooltip and what a screen reader reads.
    auto *status = new ElidedLabel(QString(), row, Qt::ElideRight);
    status->setFont(Theme::mono(10));
    Theme::setTextColor(status, Theme::textSecondary());
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // With Ignored, the status can shrink below its text width and elide, while the 3:2 stretch
    // gives the bar the larger share.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status = status;
    m_percent = label(Theme::mono(10, Theme::heavy), Theme::accent(), row);
    layout->addWidget(m_bar, 3);
    layout->addWidget(m_status, 2);
    layout->addWidget(m_percent);
    return row;
}

QWidget *ProgressPanel::buildThroughputRow()
{
    m_throughput = new QWidget(this);
    auto *row = new QHBoxLayout(m_throughput);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(12);

    auto *amount = new QHBoxLayout;
    amount->setSpacing(5);
    amount->addWidget(symbol(QStringLiteral("arrow.down.circle.fill"), m_throughput));
    m_amount = figureLabel(Theme::mono(11, Theme::semibold), Color(QStringLiteral("E8E8E0")),
                           widestAmountText(), m_throughput);
    amount->addWidget(m_amount);
    // The lambda is called at once; it only builds the "processed" word in place.
    amount->addWidget([this] {
        QLabel *word = label(Theme::mono(10), Color(QStringLiteral("555550")), m_throughput);
        word->setText(tr("processed"));
        return word;
    }());
    row->addLayout(amount);

    m_rateItem = new QWidget(m_throughput);
    auto *rate = new QHBoxLayout(m_rateItem);
    rate->setContentsMargins(0, 0, 0, 0);
    rate->setSpacing(5);
    rate->addWidget(symbol(QStringLiteral("gauge.high"), m_rateItem));
    m_rate = figureLabel(Theme::mono(11, Theme::semibold), Color(QStringLiteral("F5C518")), widestRateText(),
                         m_rateItem);
    rate->addWidget(m_rate);
    row->addWidget(m_rateItem);
    row->addStretch(1);
    return m_throughput;
}

qreal ProgressPanel::barFraction() const { return m_bar->fraction(); }

void ProgressPanel::refresh()
{
    const OrganizerEngine *engine = m_context.engine;
    const QString status = engine->statusText();
    const QString shown = status.isEmpty() ? tr("Ready") : status;
    // m_status is declared as a QLabel but is created in buildBarRow() as an ElidedLabel, which
    // this cast relies on. The same holds for m_amount and m_rate, built by figureLabel().
    static_cast<ElidedLabel *>(m_status)->setFullText(shown);
    m_status->setAccessibleName(shown);
    m_percent->setText(percentText(engine->progress()));
    m_percent->setAccessibleName(tr("Progress %1").arg(m_percent->text()));
    m_bar->setFraction(engine->progress());

    // The amount stays visible after a run ends as long as any bytes were processed.
    m_throughput->setVisible(engine->isRunning() || engine->bytesProcessed() >= 1);
    static_cast<ElidedLabel *>(m_amount)->setFullText(formatBytesDecimal(engine->bytesProcessed()));
    m_amount->setAccessibleName(tr("Processed %1").arg(m_amount->text()));
    // The rate hides at zero while the processed amount can still show.
    m_rateItem->setVisible(engine->bytesPerSecond() > 0);
    static_cast<ElidedLabel *>(m_rate)->setFullText(formatRateDecimal(engine->bytesPerSecond()));
    m_rate->setAccessibleName(tr("Rate %1").arg(m_rate->text()));
}
