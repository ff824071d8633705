#pragma once
// Edits the window's folder-rename rules in place: add a rule (both texts as
// typed, switched on, at the end), switch one on or off, delete one. Every
// change is in the window's RenameRulesStore at once; there is no cancel.
// Return in either field adds nothing.

#include "Sheet.h"

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class RenameRulesStore;

class RenameRulesSheet : public Sheet
{
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{480, 360};

    RenameRulesSheet(RenameRulesStore *store, QWidget *parent);

    QLineEdit *matchField() const { return m_match; }
    QLineEdit *replacementField() const { return m_replacement; }
    // ADD: a rule from the two fields, which empty on success.
    void addRule();

signals:
    void dismissRequested();

private:
    void rebuildRows();

    RenameRulesStore *m_store;
    QLineEdit *m_match;
    QLineEdit *m_replacement;
    QStackedWidget *m_listArea;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
};
