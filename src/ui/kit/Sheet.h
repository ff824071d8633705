#pragma once
// The base of every sheet: a dialog modal to the window it belongs to,
// opened with open(). Esc closes it (rejects). Return and Enter never press
// a button: not the dialog's default button from a text field, and not a
// focused button either, whether the button was there when the sheet opened
// or was added later. Tab still reaches every button and Space presses it;
// Tab follows the sheet's reading order (see ReadingOrder), whatever order
// its parts were made in.

#include <QDialog>

class Sheet : public QDialog
{
    Q_OBJECT
public:
    explicit Sheet(QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
};
