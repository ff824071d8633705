#pragma once
// The window's folder-rename rules: an ordered list that lives as long as the
// main window and is never stored. The rules sheet edits it in place; the
// window's button count and settings summary follow changed(); a run is given
// a copy when it starts, so later edits never reach it. Main thread only.

#include "Options.h"

#include <QList>
#include <QObject>

class RenameRulesStore : public QObject
{
    Q_OBJECT
public:
    explicit RenameRulesStore(QObject *parent = nullptr);

    // A copy of the list, in the order a run tries the rules.
    QList<FolderRenameRule> rules() const { return m_rules; }
    int enabledCount() const;

    // Appends a rule, switched on, with both texts as typed. Either text
    // empty adds nothing (returns false); a text of spaces counts as text.
    bool add(const QString &matchText, const QString &replacement);
    // Removes every rule with this id.
    void remove(const QUuid &id);
    void setEnabled(const QUuid &id, bool enabled);

signals:
    void changed();

private:
    QList<FolderRenameRule> m_rules;
};
