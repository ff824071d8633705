#pragma once
// A read-only, selectable text for a path: wraps anywhere (a path has no
// spaces to wrap at) so it never widens its sheet, and grows to the lines it
// needs. Plain text only; control and bidirectional characters in a name
// are shown escaped (printableText()).

#include <QPlainTextEdit>

class SelectablePathText : public QPlainTextEdit
{
    Q_OBJECT
public:
    SelectablePathText(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int heightForLines() const;
};
