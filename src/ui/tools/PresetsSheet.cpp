/*
 * Shows the presets of a PresetsStore as rows, each with a load and a delete button, plus a field
 * for saving the options given at construction under a new name. Every store change, including
 * those made from this sheet, comes back through the store's changed signal to rebuildRows, which
 * replaces all rows. Loading only emits loadRequested with the preset. Every way of closing emits
 * dismissRequested, and acting on either signal is left to the listener.
 */
#include "PresetsSheet.h"

#include "FlatButton.h"
#include "PresetsStore.h"
#include "SheetParts.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Hands the row's two buttons back through load and remove so the caller can connect them; their
// accessible names carry the preset name because every row shows the same button text.
QWidget *presetRow(const OptionsPreset &preset, QWidget *parent, FlatButton **load, FlatButton **remove)
{
    auto *row = new QWidget(parent);
    row->setAutoFillBackground(true);
    QPalette p = row->palette();
    p.setColor(QPalette::Window, Theme::inset());
    row->setPalette(p);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(SheetParts::label(preset.name, Theme::mono(13, Theme::semibold), QStringLiteral("E8E8E0"), row));
    texts->addWidget(SheetParts::label(PresetsStore::summary(preset), Theme::mono(9), QStringLiteral("909088"), row));
    layout->addLayout(texts, 1);
    *load = SheetParts::accentButton(QObject::tr("LOAD"), 10, 10, 5, row);
    (*load)->setAccessibleName(QObject::tr("Load %1").arg(preset.name));
    layout->addWidget(*load);
    *remove = SheetParts::removeButton(QObject::tr("Delete %1").arg(preset.name), row);
    layout->addWidget(*remove);
    return row;
}

} // namespace

PresetsSheet::PresetsSheet(PresetsStore *store, const Options &currentOptions, QWidget *parent)
    : Sheet(parent)
    , m_store(store)
    , m_currentOptions(currentOptions)
{
    setWindowTitle(tr("Presets"));
    setMinimumSize(minimumSheetSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    FlatButton *close = nullptr;
    column->addWidget(SheetParts::header(tr("PRESETS"), tr("Save and restore full option configurations."), this, &close));
    column->addWidget(SheetParts::divider(this));

    auto *saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(16, 16, 16, 16);
    saveRow->setSpacing(8);
    m_name = SheetParts::textField(tr("Preset name (e.g. iPhone backup)"), this);
    saveRow->addWidget(m_name, 1);
    auto *save = SheetParts::accentButton(tr("SAVE CURRENT"), 11, 14, 7, this);
    saveRow->addWidget(save);
    column->addLayout(saveRow);
    column->addWidget(SheetParts::divider(this));

    // Page 0 is the empty message and page 1 the scrolling list; rebuildRows chooses between them
    // by these indexes.
    m_listArea = new QStackedWidget(this);
    auto *empty = SheetParts::label(tr("No presets saved yet."), Theme::mono(11), QStringLiteral("707068"), m_listArea);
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
    auto *done = SheetParts::accentButton(tr("CLOSE"), 11, 18, 8, this);
    footerRow->addWidget(done);

    connect(save, &QAbstractButton::clicked, this, &PresetsSheet::saveCurrent);
    connect(close, &QAbstractButton::clicked, this, &PresetsSheet::dismissRequested);
    connect(done, &QAbstractButton::clicked, this, &PresetsSheet::dismissRequested);
    // Escape or any other reject also asks to dismiss, so every close goes through one signal.
    connect(this, &QDialog::rejected, this, &PresetsSheet::dismissRequested);
    connect(m_store, &PresetsStore::changed, this, &PresetsSheet::rebuildRows);
    // Fills the list once for the store's current contents; later fills follow its changed signal.
    rebuildRows();
}

void PresetsSheet::saveCurrent()
{
    // The name stays in the field when the store refuses the save, so it can be corrected.
    if (m_store->saveNew(m_name->text(), m_currentOptions))
        m_name->clear();
}

void PresetsSheet::rebuildRows()
{
    // Rows go later, so a row's own button may cause the rebuild.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        // The trailing stretch from the previous rebuild has no widget and is freed here as well.
        delete item;
    }
    for (const OptionsPreset &preset : m_store->presets()) {
        FlatButton *load = nullptr;
        FlatButton *remove = nullptr;
        m_rowsLayout->addWidget(presetRow(preset, m_rows, &load, &remove));
        // The preset is captured by value, so the row loads exactly what it showed.
        connect(load, &QAbstractButton::clicked, this, [this, preset] { emit loadRequested(preset); });
        const QUuid id = preset.id;
        // Removal goes by id. The store's changed signal then rebuilds the list, deleting this row
        // later.
        connect(remove, &QAbstractButton::clicked, this, [this, id] { m_store->remove(id); });
    }
    // The stretch keeps the rows packed at the top.
    m_rowsLayout->addStretch();
    m_listArea->setCurrentIndex(m_store->presets().isEmpty() ? 0 : 1);
}
