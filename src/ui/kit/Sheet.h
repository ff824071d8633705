#pragma once
// The base of every sheet: a dialog modal to the window it belongs to,
// opened with open(). Esc closes it (rejects). Return and Enter never press
// a button: not the dialog's default button from a text field, and not a
// focused button either, whether the button was there when the sheet opened
// or was added later. Tab still reaches every button and Space presses it;
// Tab follows the sheet's reading order (see ReadingOrder), whatever order
// its parts were made in.
//
// A sheet opens at most as large as the available area of its screen (its
// minimum size still holds), so its buttons are on the screen however large
// the size it asks for. It opens with focus on its main control (given with
// setInitialFocus) or else on the first control in reading order that is not
// a close button, never on the small "✕" of its header.
//
// While it is shown, the controls of the window it is modal to are held
// (ControlHold): they keep their look, but an assistive tool can no longer
// press, toggle or focus them behind the sheet, as the modality already keeps
// the mouse and the keyboard from them. When the sheet goes, they are given
// back and the control that had the window's focus has it again.

#include "ControlHold.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class Sheet : public QDialog
{
    Q_OBJECT
public:
    explicit Sheet(QWidget *parent);
    ~Sheet() override;

    // The control that has focus when the sheet opens.
    void setInitialFocus(QWidget *widget);
    // Marks a button that only closes the sheet: it never takes the focus
    // as the sheet opens.
    static void markCloseButton(QWidget *button);

    // The size a sheet that asks for `wanted` opens at on a screen whose
    // available area is `available`: each side at most the area's, at least
    // the sheet's `minimum`.
    static QSize firstSize(QSize wanted, QSize minimum, QSize available);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeInitialFocus();
    // Holds the parts of the window behind the sheet, and gives them back.
    void holdWindow();
    void releaseWindow();

    QPointer<QWidget> m_initialFocus;
    ControlHold::WindowHold m_hold;
    bool m_shownOnce = false;
};
