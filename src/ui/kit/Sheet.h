#pragma once
// The base of every sheet: a dialog modal to the window it belongs to,
// opened with open(). Esc closes it (rejects); no button is a default
// button, so Return never fires one by surprise.

#include <QDialog>

class Sheet : public QDialog
{
    Q_OBJECT
public:
    explicit Sheet(QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
};
