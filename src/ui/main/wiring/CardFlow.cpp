/*
 * Turns mount events from the owned watcher into the card import sheet. A mount records the card
 * root, then either points an open sheet at it or raises the card flag, whose builder makes the
 * sheet for that root. An unmount lowers the flag only when the open sheet shows that same root.
 * Importing adds the folder unless already listed, then lowers the flag.
 */
#include "CardFlow.h"

#include "CardImportSheet.h"
#include "MountWatcher.h"
#include "SheetPresenter.h"
#include "SourceStore.h"
#include "WindowState.h"

#include <QDir>

namespace {

constexpr auto cardFlag = WindowState::Flag::showCardImportSheet;

} // namespace

CardFlow::CardFlow(const WindowContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_watcher(new MountWatcher(this))
{
    connect(m_watcher, &MountWatcher::cardMounted, this, &CardFlow::handleVolumeMount);
    connect(m_watcher, &MountWatcher::unmounted, this, &CardFlow::handleVolumeUnmount);
    m_context.sheets->setBuilder(cardFlag, [this](QWidget *window) { return buildSheet(window); });
}

void CardFlow::startWatching()
{
    if (!m_watcher->isActive())
        m_watcher->start();
}

void CardFlow::handleVolumeMount(const QString &root)
{
    if (root.isEmpty())
        return;
    // Stored before the flag goes up, because the builder reads it when the presenter builds the
    // sheet.
    m_detectedCard = root;
    if (auto *open = qobject_cast<CardImportSheet *>(m_context.sheets->openSheet(cardFlag)))
        open->setCard(root);
    else
        m_context.state->setFlag(cardFlag, true);
}

void CardFlow::handleVolumeUnmount(const QString &root)
{
    auto *open = qobject_cast<CardImportSheet *>(m_context.sheets->openSheet(cardFlag));
    // Both paths are cleaned, so a root given as "/media/card/" matches a sheet showing
    // "/media/card".
    if (open && QDir::cleanPath(open->cardRoot()) == QDir::cleanPath(root))
        m_context.state->setFlag(cardFlag, false);
}

void CardFlow::importCardFolder(const QString &folder)
{
    if (!m_context.sources->hasSource(folder))
        m_context.sources->addSource(folder);
    dismissCardImport();
}

void CardFlow::dismissCardImport() { m_context.state->setFlag(cardFlag, false); }

QWidget *CardFlow::buildSheet(QWidget *window)
{
    // With no card detected the builder returns null, and the presenter answers that by lowering
    // the flag.
    if (m_detectedCard.isEmpty())
        return nullptr;
    auto *sheet = new CardImportSheet(m_detectedCard, window);
    connect(sheet, &CardImportSheet::importRequested, this, &CardFlow::importCardFolder);
    connect(sheet, &CardImportSheet::dismissRequested, sheet, &QWidget::close);
    return sheet;
}
