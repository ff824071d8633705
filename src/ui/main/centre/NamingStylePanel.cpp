/*
 * Builds the naming style editor: one tab per naming style, a preview card with an example name
 * and a description, and a custom-format editor that shows only for the custom style. The editor
 * holds token chips, a text field, RESET and a live preview. Every user action (tab, chip click,
 * typing, reset) writes to the SettingsStore, and the widgets are updated only by refresh. refresh
 * runs when the store reports a change to the naming style or custom format keys, so the store
 * stays the one source of both values. The token list and the format preview both come from one
 * table of tokens and sample values.
 */
#include "NamingStylePanel.h"

#include "ElidedLabel.h"
#include "FlatButton.h"
#include "FlowLayout.h"
#include "NamingStyleTab.h"
#include "PanelParts.h"
#include "SettingsStore.h"
#include "Theme.h"
#include "WrapRowLayout.h"
#include "TokenDropTextField.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Ordered token/sample pairs. namingTokens takes its chip order from here, and customFormatPreview
// replaces them in this order, case-sensitively, so {MM} and {mm} stay distinct.
const QList<QPair<QString, QString>> &samples()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("{YYYY}"), QStringLiteral("2024")},     {QStringLiteral("{MM}"), QStringLiteral("06")},
        {QStringLiteral("{DD}"), QStringLiteral("14")},         {QStringLiteral("{Month}"), QStringLiteral("June")},
        {QStringLiteral("{HH}"), QStringLiteral("14")},         {QStringLiteral("{mm}"), QStringLiteral("30")},
        {QStringLiteral("{ss}"), QStringLiteral("21")},         {QStringLiteral("{original}"), QStringLiteral("IMG_4821")},
        {QStringLiteral("{Event}"), QStringLiteral("Vacation")}, {QStringLiteral("{ext}"), QStringLiteral("jpg")},
    };
    return list;
}

// A token chip: a click appends the token; a drag carries it as plain text.
class TokenChip : public FlatButton
{
public:
    explicit TokenChip(const QString &token, QWidget *parent = nullptr)
        : FlatButton(token, parent)
    {
        setLabelFont(10, Theme::regular);
        setPadding(8, 4);
        QColor border = Theme::accent();
        // The border is the accent at 30 % alpha, filled with the accent tint.
        border.setAlphaF(0.3);
        setColors(Theme::accent(), Theme::accentTint(), border);
        setAccessibleName(QStringLiteral("Insert ") + token);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The press point is kept so that a later move can be measured against the drag threshold.
        m_pressAt = event->position().toPoint();
        FlatButton::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A drag starts only with the left button held and a Manhattan move of at least the
        // platform drag distance. Clearing the down state first means the release that ends the
        // drag does not also fire clicked and append the token. The drag carries the chip text and
        // a snapshot of the chip, and returns without the base move handling.
        if ((event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            setDown(false);
            auto *drag = new QDrag(this);
            auto *mime = new QMimeData;
            mime->setText(text());
            drag->setMimeData(mime);
            drag->setPixmap(grab());
            drag->exec(Qt::CopyAction);
            return;
        }
        FlatButton::mouseMoveEvent(event);
    }

private:
    QPoint m_pressAt;
};

// The text in at most two lines of `width`, the second cut at its end when
// the rest does not fit.
QString twoLines(const QString &text, const QFontMetrics &fm, int width)
{
    // Words are split on single spaces only.
    const QStringList words = text.split(QLatin1Char(' '));
    QString first;
    int i = 0;
    // The first line is greedy: words are added while the line fits in width. The first word is
    // always taken even when it alone is too wide.
    for (; i < words.size(); ++i) {
        const QString candidate = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
        if (!first.isEmpty() && fm.horizontalAdvance(candidate) > width)
            break;
        first = candidate;
    }
    // When every word fits, the result is one line with no newline.
    if (i >= words.size())
        return first;
    // Otherwise the remaining words are joined and cut with a trailing ellipsis at width, giving
    // at most two lines.
    return first + QLatin1Char('\n') + fm.elidedText(words.mid(i).join(QLatin1Char(' ')), Qt::ElideRight, width);
}

} // namespace

const QStringList &NamingStylePanel::namingTokens()
{
    // Built once on first call, in the same order as samples().
    static const QStringList tokens = [] {
        QStringList t;
        for (const auto &s : samples())
            t.append(s.first);
        return t;
    }();
    return tokens;
}

QString NamingStylePanel::customFormatPreview(const QString &format)
{
    // An empty format falls back to the default before substitution. For example,
    // "{Event}_{original}.{ext}" becomes "Vacation_IMG_4821.jpg". Text that is not a known token
    // stays as typed.
    QString result = format.isEmpty() ? Options::defaultCustomFormat() : format;
    for (const auto &s : samples())
        result.replace(s.first, s.second, Qt::CaseSensitive);
    return result;
}

QString NamingStylePanel::exampleName(NamingStyle style, const QString &customFormat)
{
    switch (style) {
    case NamingStyle::original: return QStringLiteral("IMG_4821.JPG");
    case NamingStyle::recommended: return QStringLiteral("2025-06-14_143052_IMG_4821.jpg");
    case NamingStyle::cleanDate: return QStringLiteral("2025-06-14_IMG_4821.jpg");
    case NamingStyle::archival: return QStringLiteral("20250614T143052_iPhone14Pro_IMG_4821.jpg");
    case NamingStyle::custom: return customFormatPreview(customFormat);
    }
    // Reached only for a value outside the listed styles, which yields an empty name.
    return {};
}

QString NamingStylePanel::description(NamingStyle style)
{
    switch (style) {
    case NamingStyle::original: return QStringLiteral("Keeps original filenames. Folders: year/month/event.");
    case NamingStyle::recommended:
        return QStringLiteral("Adds date prefix to filename. Month folder is human-readable.");
    case NamingStyle::cleanDate: return QStringLiteral("Renames to timestamp only. Month folder spelled out.");
    case NamingStyle::archival: return QStringLiteral("Flat date folders, no event nesting. Best for Lightroom.");
    case NamingStyle::custom:
        return QStringLiteral("Build your own format using tokens like {YYYY}, {Month}, {original}.");
    }
    return {};
}

NamingStylePanel::NamingStylePanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_example(new ElidedLabel(QString(), nullptr, Qt::ElideMiddle))
    , m_description(new QLabel)
    , m_editor(new QWidget)
    , m_field(new TokenDropTextField)
    , m_reset(new FlatButton(QStringLiteral("RESET")))
    , m_preview(new ElidedLabel(QString(), nullptr, Qt::ElideMiddle))
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QLabel *title = plainLabel(QStringLiteral("NAMING STYLE"), Theme::mono(9, Theme::heavy, 1.5), Theme::textDim());
    title->setContentsMargins(0, 0, 0, 6);
    v->addWidget(title);

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("namingBox"));
    // The style sheet is scoped to the object name, so the border and background do not cascade
    // into the tabs and labels inside.
    box->setStyleSheet(QStringLiteral("#namingBox{border:1px solid %1;border-radius:3px;background:%2;}")
                           .arg(Theme::border().name(), Theme::panel().name()));
    auto *bv = new QVBoxLayout(box);
    // The one-pixel margins keep the contents inside the one-pixel border.
    bv->setContentsMargins(1, 1, 1, 1);
    bv->setSpacing(0);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(true);
    QPalette sp = strip->palette();
    sp.setColor(QPalette::Window, Theme::background());
    strip->setPalette(sp);
    auto *sh = new QHBoxLayout(strip);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(0);
    for (NamingStyle style : allNamingStyles) {
        // A tab only writes the setting. Which tab looks active is set by refresh.
        auto *tab = new NamingStyleTab(style, strip, false, [this, style] { selectNamingStyle(style); });
        m_tabs.append(tab);
        sh->addWidget(tab, 1);
    }
    bv->addWidget(strip);
    bv->addWidget(dividerLine());
    // The example in the middle and the description at the end; in a narrow
    // column the description takes a line of its own, so the example stays
    // whole.
    auto *card = new QWidget;
    auto *ch = new WrapRowLayout(10, 4, card);
    ch->setContentsMargins(14, 8, 14, 8);
    QLabel *arrow = plainLabel(QStringLiteral("PREVIEW →"), Theme::mono(9), Theme::textDim());
    arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    ch->addWidget(arrow);
    ch->addStretch();
    m_example->setFont(Theme::mono(11));
    m_example->setAlignment(Qt::AlignCenter);
    m_example->setAccessibleName(QStringLiteral("Example name"));
    Theme::setTextColor(m_example, Theme::accent());
    ch->addWidget(m_example);
    ch->addStretch();
    m_description->setFont(Theme::mono(9));
    m_description->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_description->setTextFormat(Qt::PlainText);
    // The fixed width gives twoLines a known width to break against in refresh.
    m_description->setFixedWidth(160);
    Theme::setTextColor(m_description, Theme::textDim());
    ch->addWidget(m_description);
    bv->addWidget(card);
    v->addWidget(box);

    // The custom-format editor.
    auto *ev = new QVBoxLayout(m_editor);
    ev->setContentsMargins(0, 10, 0, 0);
    ev->setSpacing(8);
    auto *palette = new QVBoxLayout;
    palette->setSpacing(4);
    palette->addWidget(
        plainLabel(QStringLiteral("TAP TO INSERT · DRAG ONTO FIELD"), Theme::mono(10, Theme::regular, 1.5), Theme::textSecondary()));
    auto *chipsHost = new QWidget;
    auto *flow = new FlowLayout(chipsHost, 5);
    for (const QString &token : namingTokens()) {
        auto *chip = new TokenChip(token, chipsHost);
        // A click appends the token through the store, not into the field directly.
        connect(chip, &QAbstractButton::clicked, this, [this, token] { insertToken(token); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    palette->addWidget(chipsHost);
    ev->addLayout(palette);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    m_field->setAccessibleName(QStringLiteral("Custom format"));
    fieldRow->addWidget(m_field, 1);
    m_reset->setLabelFont(10, Theme::regular);
    m_reset->setPadding(8, 7);
    m_reset->setColors(Theme::textSecondary(), Theme::inset(), Theme::border());
    fieldRow->addWidget(m_reset);
    ev->addLayout(fieldRow);
    auto *previewRow = new QHBoxLayout;
    previewRow->setSpacing(6);
    previewRow->addWidget(plainLabel(QStringLiteral("PREVIEW"), Theme::mono(10, Theme::regular, 1.5), Theme::textSecondary()));
    m_preview->setFont(Theme::monoBody());
    m_preview->setAccessibleName(QStringLiteral("Format preview"));
    Theme::setTextColor(m_preview, Theme::accent());
    previewRow->addWidget(m_preview, 1);
    ev->addLayout(previewRow);
    v->addWidget(m_editor);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString stored = m_context.settings->textValue(Setting::customFormat);
        // An echo of the stored value is dropped. refresh calls setText with the stored format,
        // and without this check that would write the same value back to the store.
        if (text == stored)
            return;
        // Nobody types into a field that is not enabled: an edit then (an
        // assistive tool's, behind the guided tour) is taken back.
        if (!m_field->isEnabled()) {
            m_field->setText(stored);
            return;
        }
        // Typed text goes to the store, whose changed signal then runs refresh.
        m_context.settings->setText(Setting::customFormat, text);
    });
    connect(m_reset, &QAbstractButton::clicked, this, &NamingStylePanel::resetCustomFormat);
    // Only the two keys this panel shows trigger a refresh.
    connect(context.settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsStore::key(Setting::namingStyle) || key == SettingsStore::key(Setting::customFormat))
            refresh();
    });
    refresh();
}

void NamingStylePanel::selectNamingStyle(NamingStyle style)
{
    // The style is stored as text, using textValue(style).
    m_context.settings->setText(Setting::namingStyle, textValue(style));
}

void NamingStylePanel::insertToken(const QString &token)
{
    // Appends to the end of the stored format, wherever the field's cursor is.
    m_context.settings->setText(Setting::customFormat,
                                m_context.settings->textValue(Setting::customFormat) + token);
}

void NamingStylePanel::resetCustomFormat()
{
    m_context.settings->setText(Setting::customFormat, Options::defaultCustomFormat());
}

void NamingStylePanel::refresh()
{
    const Options options = m_context.settings->options();
    const QString format = m_context.settings->textValue(Setting::customFormat);
    // Exactly the tab whose style matches the stored naming style is set active.
    for (NamingStyleTab *tab : m_tabs)
        tab->setActive(tab->style() == options.namingStyle);
    m_example->setFullText(exampleName(options.namingStyle, format));
    const QString words = description(options.namingStyle);
    // The description is broken for the label's current width. The full words stay in the
    // accessible name and the tooltip.
    m_description->setText(twoLines(words, QFontMetrics(m_description->font()), m_description->width()));
    m_description->setAccessibleName(words);
    m_description->setToolTip(words); // the two lines may end in an ellipsis
    m_editor->setVisible(options.namingStyle == NamingStyle::custom);
    // The text is set only when it differs. This leaves the cursor alone while typing and avoids a
    // needless textChanged.
    if (m_field->text() != format)
        m_field->setText(format);
    // The preview substitutes samples into the stored format, falling back to the default when the
    // format is empty.
    m_preview->setFullText(customFormatPreview(format));
}
