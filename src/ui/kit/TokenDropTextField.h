#pragma once
// The one-line field for the custom naming format. Besides typing, the user
// drops token chips (plain text) onto it: the dropped text is appended at
// the end of the format, never at the drop point, with nothing in between.
// Drops of anything but plain text are refused and change nothing. While a
// text drag hovers over it the field lights up in the accent colours.
//
// The owner keeps the format: textChanged() reports every change, and
// setText() shows a stored format.

#include <QLineEdit>

class QMimeData;
class QVariantAnimation;

class TokenDropTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit TokenDropTextField(const QString &text = QString(), QWidget *parent = nullptr);

    // True while a drag of plain text hovers over the field.
    bool isDropTargeted() const { return m_dropTargeted; }
    // 0 for the resting look, 1 for the drop look; in between while the
    // change animates.
    qreal dropHighlight() const { return m_highlight; }

    // Whether a drag or drop carrying `mime` is taken.
    static bool acceptsDrop(const QMimeData *mime);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setDropTargeted(bool targeted);

    bool m_dropTargeted = false;
    qreal m_highlight = 0;
    QVariantAnimation *m_animation;
};
