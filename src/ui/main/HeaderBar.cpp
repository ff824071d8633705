/*
 * Builds the header row. On the left are the wordmark and version button, in the middle a caption
 * between two equal stretches, and on the right the paw button for floppy mode, the help button
 * and the status pill. The version and help buttons only re-emit their clicks as signals. The paw
 * button only writes the floppy setting. Its visibility follows that setting through
 * SettingsStore::changed and refresh(). paintEvent fills the inset colour and draws a one-pixel
 * bottom border.
 */
#include "HeaderBar.h"

#include "ChangelogReleases.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "SettingsStore.h"
#include "StatusPillView.h"
#include "Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

QLabel *text(const QString &content, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    // Plain text keeps the labels from interpreting their content as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    Theme::setTextColor(label, color);
    return label;
}

} // namespace

HeaderBar::HeaderBar(OrganizerEngine *engine, SettingsStore *settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row clear of the border line painted in paintEvent.
    row->setContentsMargins(14, 0, 14, 1);
    row->setSpacing(0);

    auto *mark = new QHBoxLayout;
    mark->setSpacing(6);
    auto *word = new QHBoxLayout;
    word->setSpacing(0);
    const QFont markFont = Theme::mono(15, Theme::heavy);
    word->addWidget(text(QStringLiteral("BRIN"), markFont, Theme::accent(), this));
    word->addWidget(text(QStringLiteral(" | "), markFont, Theme::textDim(), this));
    word->addWidget(text(QStringLiteral("DELL"), markFont, Theme::textPrimary(), this));
    mark->addLayout(word);
    m_versionBox = new FlatButton(QStringLiteral("v") + currentReleaseVersion(), this);
    m_versionBox->setLabelFont(9, Theme::regular);
    m_versionBox->setPadding(5, 2);
    m_versionBox->setColors(Theme::textDim(), Theme::panel(), Theme::border());
    m_versionBox->setAccessibleName(tr("Version %1, open the changelog").arg(currentReleaseVersion()));
    connect(m_versionBox, &FlatButton::clicked, this, &HeaderBar::changelogRequested);
    mark->addWidget(m_versionBox);
    row->addLayout(mark);
    // The two equal stretches centre the caption between the left group and the right controls,
    // not in the bar itself.
    row->addStretch(1);

    row->addWidget(text(QStringLiteral("PHOTO ORGANIZER"), Theme::mono(10, Theme::bold, 2.5), Theme::textDim(), this));
    row->addStretch(1);

    m_floppy = new FlatButton(QStringLiteral("🐾"), this, FlatButton::Kind::Quiet);
    m_floppy->setFont(Theme::system(12));
    m_floppy->setPadding(0, 0);
    m_floppy->setToolTip(tr("Floppy mode active"));
    m_floppy->setAccessibleName(tr("Floppy mode active, turn it off"));
    // The effect is owned by the button and dims the whole button to 60 %.
    auto *dim = new QGraphicsOpacityEffect(m_floppy);
    dim->setOpacity(0.6);
    m_floppy->setGraphicsEffect(dim);
    // The click only clears the setting. Hiding the button follows through the changed signal and
    // refresh().
    connect(m_floppy, &FlatButton::clicked, this, [this] { m_settings->setBool(Setting::floppyMode, false); });
    row->addWidget(m_floppy);
    row->addSpacing(8);

    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(8);
    m_help = new FlatButton(this, FlatButton::Kind::Quiet);
    m_help->setIcon(IconRegistry::icon(QStringLiteral("questionmark.circle"), 13, Theme::textDim()));
    m_help->setIconSize(QSize(13, 13));
    m_help->setPadding(2, 2);
    m_help->setToolTip(tr("Open help"));
    m_help->setAccessibleName(tr("Open help"));
    connect(m_help, &FlatButton::clicked, this, &HeaderBar::helpRequested);
    trailing->addWidget(m_help);
    m_pill = new StatusPillView(engine, this);
    trailing->addWidget(m_pill);
    row->addLayout(trailing);

    // Changes to other settings keys are ignored.
    connect(settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsStore::key(Setting::floppyMode))
            refresh();
    });
    // The initial visibility is taken from the stored value.
    refresh();
}

void HeaderBar::refresh() { m_floppy->setVisible(m_settings->boolValue(Setting::floppyMode)); }

void HeaderBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::inset());
    // The border line lies on the bar's last pixel row.
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
}
