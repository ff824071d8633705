/*
 * Holds the ordered folder-rename rules in memory and emits changed() after each edit that alters
 * the list.
 */
#include "RenameRulesStore.h"

#include <algorithm>

RenameRulesStore::RenameRulesStore(QObject *parent)
    : QObject(parent)
{
}

int RenameRulesStore::enabledCount() const
{
    return int(std::count_if(m_rules.begin(), m_rules.end(), [](const FolderRenameRule &r) { return r.isEnabled; }));
}

bool RenameRulesStore::add(const QString &matchText, const QString &replacement)
{
    if (matchText.isEmpty() || replacement.isEmpty())
        return false;
    FolderRenameRule rule;
    rule.matchText = matchText;
    rule.replacement = replacement;
    rule.isEnabled = true;
    m_rules.append(rule);
    emit changed();
    return true;
}

void RenameRulesStore::remove(const QUuid &id)
{
    // removeIf returns how many rules it dropped, so an id that matches none emits nothing.
    if (m_rules.removeIf([&id](const FolderRenameRule &r) { return r.id == id; }) > 0)
        emit changed();
}

void RenameRulesStore::setEnabled(const QUuid &id, bool enabled)
{
    for (FolderRenameRule &rule : m_rules) {
        // Setting a rule to the state it already has emits nothing; if several rules share the id,
        // changed() fires once per rule flipped.
        if (rule.id == id && rule.isEnabled != enabled) {
            rule.isEnabled = enabled;
            emit changed();
        }
    }
}
