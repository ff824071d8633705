/*
 * Builds the rename-rules sheet and keeps its list in step with the RenameRulesStore. The
 * constructor lays out a header, an add row with the two text fields, a stacked list area and a
 * footer, then connects the buttons and the store's changed signal. Edits never touch the rows
 * directly: addRule, the switches and the delete buttons call the store, and rebuildRows redraws
 * every row from the store's rules.
 */
#include "RenameRulesSheet.h"

#include "AccentSwitch.h"
#include "Color.h"
#include "FlatButton.h"
#include "RenameRulesStore.h"
#include "SheetParts.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Colour given to the match text, arrow and replacement of a switched-off rule, so a disabled rule
// reads dim in all three places.
const QString offHex = QStringLiteral("505050");

} // namespace

RenameRulesSheet::RenameRulesSheet(RenameRulesStore *store, QWidget *parent)
    : Sheet(parent)
    , m_store(store)
{
    setWindowTitle(tr("Rename Rules"));
    setMinimumSize(minimumSheetSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Filled in by SheetParts::header through its last argument; it must be set before the connect
    // calls below use it.
    FlatButton *close = nullptr;
    column->addWidget(SheetParts::header(
        tr("RENAME RULES"), tr("Folder names containing the match text will be renamed to the replacement."), this,
        &close));
    column->addWidget(SheetParts::divider(this));

    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(16, 16, 16, 16);
    addRow->setSpacing(8);
    m_match = SheetParts::textField(tr("Match text (e.g. Vacation)"), this);
    m_replacement = SheetParts::textField(tr("Replacement (e.g. Vacaciones)"), this);
    addRow->addWidget(m_match, 1);
    addRow->addWidget(new SymbolImage(QStringLiteral("arrow.right"), 12, Theme::accent(), this));
    addRow->addWidget(m_replacement, 1);
    auto *add = SheetParts::accentButton(tr("ADD"), 11, 14, 7, this);
    addRow->addWidget(add);
    column->addLayout(addRow);
    column->addWidget(SheetParts::divider(this));

    m_listArea = new QStackedWidget(this);
    auto *empty = SheetParts::label(tr("No rules yet. Add one above."), Theme::mono(11), QStringLiteral("707068"),
                                    m_listArea);
    empty->setAlignment(Qt::AlignCenter);
    m_listArea->addWidget(empty);
    auto *scroll = new QScrollArea(m_listArea);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(1);
    scroll->setWidget(m_rows);
    m_listArea->addWidget(scroll);
    column->addWidget(m_listArea, 1);
    column->addWidget(SheetParts::divider(this));

    QHBoxLayout *footerRow = nullptr;
    column->addWidget(SheetParts::footer(this, &footerRow));
    auto *done = SheetParts::accentButton(tr("DONE"), 11, 18, 8, this);
    footerRow->addWidget(done);

    connect(add, &QAbstractButton::clicked, this, &RenameRulesSheet::addRule);
    connect(close, &QAbstractButton::clicked, this, &RenameRulesSheet::dismissRequested);
    connect(done, &QAbstractButton::clicked, this, &RenameRulesSheet::dismissRequested);
    // Escape and any other rejection of the dialog end in the same dismissRequested as the two
    // buttons, so the window handles one signal for every way out.
    connect(this, &QDialog::rejected, this, &RenameRulesSheet::dismissRequested);
    connect(m_store, &RenameRulesStore::changed, this, &RenameRulesSheet::rebuildRows);
    // Fills the list once for the rules already in the store; later rebuilds come from the store's
    // changed signal.
    rebuildRows();
}

void RenameRulesSheet::addRule()
{
    // The store decides whether the pair is accepted; on refusal the fields keep their text so the
    // user can correct it.
    if (!m_store->add(m_match->text(), m_replacement->text()))
        return;
    m_match->clear();
    m_replacement->clear();
}

void RenameRulesSheet::rebuildRows()
{
    // Empties the layout, including the stretch added at the end of the last rebuild, whose item
    // has no widget and is only deleted.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // Rows are hidden at once but deleted later, because a row's own switch or delete
            // button can lead here through the store while its signal may still be being
            // delivered.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const FolderRenameRule &rule : m_store->rules()) {
        auto *row = new QWidget(m_rows);
        row->setAutoFillBackground(true);
        QPalette p = row->palette();
        p.setColor(QPalette::Window, Theme::inset());
        row->setPalette(p);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(10);
        auto *toggle = new AccentSwitch(row);
        toggle->setOn(rule.isEnabled);
        toggle->setAccessibleName(tr("Rule %1 to %2").arg(rule.matchText, rule.replacement));
        layout->addWidget(toggle);
        const QString on = rule.isEnabled ? QStringLiteral("E8E8E0") : offHex;
        const QString accent = rule.isEnabled ? QStringLiteral("F5C518") : offHex;
        layout->addWidget(SheetParts::label(rule.matchText, Theme::mono(12), on, row), 1);
        layout->addWidget(new SymbolImage(QStringLiteral("arrow.right"), 10, Color(accent), row));
        layout->addWidget(SheetParts::label(rule.replacement, Theme::mono(12), accent, row), 1);
        auto *remove = SheetParts::removeButton(tr("Delete rule %1").arg(rule.matchText), row);
        layout->addWidget(remove);
        m_rowsLayout->addWidget(row);
        // The id is copied into the lambdas rather than captured through the loop's rule
        // reference, which does not outlive this loop.
        const QUuid id = rule.id;
        connect(toggle, &AccentSwitch::toggleRequested, this, [this, id](bool enabled) { m_store->setEnabled(id, enabled); });
        connect(remove, &QAbstractButton::clicked, this, [this, id] { m_store->remove(id); });
    }
    // The stretch keeps the rows packed at the top when they do not fill the scroll area.
    m_rowsLayout->addStretch();
    // Page 0 is the empty-list message and page 1 the scrolling rows: with no rules the message
    // shows, with one or more the rows do.
    m_listArea->setCurrentIndex(m_store->rules().isEmpty() ? 0 : 1);
}
